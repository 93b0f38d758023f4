/*
 * Defines the scale's weight, hex-format, mode, unit, count, load-cell and Bluetooth entry points
 * so that each one answers with PV_E_NOTIMPL. Every method hands guarded its result pointer, a
 * value-initialised default of the result's type and a body that only calls fail with that status.
 * None of them reads or changes the object's fields or talks to the transport. The arguments other
 * than result are cast to void because the bodies never use them.
 */
#include "scalelib/Guard.h"
#include "scalelib/OrbekUSBScale.h"

namespace pimvelle {

PvStatus OrbekUSBScale::Orbek_GetScaleWeight(uint8_t byteWeightUnit, std::string* result) {
    (void)byteWeightUnit;
    // The requested unit plays no part; every unit ends in the same not-implemented status.
    return guarded(result, std::string{}, [&](std::string&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_GetScaleWeightDecimal(uint8_t byteWeightUnit, uint8_t numDecPlaces, std::string* result) {
    (void)byteWeightUnit;
    (void)numDecPlaces;
    return guarded(result, std::string{}, [&](std::string&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::FormatHexByte(std::string* strByte, std::string* result) {
    (void)strByte;
    // strByte is never read, so no null check is made on it; only the not-implemented status comes
    // back.
    return guarded(result, std::string{}, [&](std::string&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_TareWeight(PvBool* result) {
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_SwitchToCounting(PvBool* result) {
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_SwitchToSampling(PvBool* result) {
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_SwitchToHoldMode(PvBool* result) {
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_SwitchToWeightUnit(uint8_t byteWtUnit, PvBool* result) {
    (void)byteWtUnit;
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_GetScaleCount(std::string* result) {
    return guarded(result, std::string{}, [&](std::string&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_GetADCount(std::string* result) {
    return guarded(result, std::string{}, [&](std::string&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_GetLCSerialNumber(std::string* result) {
    return guarded(result, std::string{}, [&](std::string&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_GetLCModelNumber(std::string* result) {
    return guarded(result, std::string{}, [&](std::string&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_SwitchLCKitDisplay(uint8_t* byteUnit, PvBool* result) {
    (void)byteUnit;
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_GetDefaultUnit(uint8_t* result) {
    // The default handed to guarded here is the zero byte.
    return guarded(result, uint8_t{}, [&](uint8_t&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_CalibrateLCKit(uint8_t* byteCaliPoint, int32_t* lngCaliOffset, PvBool* result) {
    (void)byteCaliPoint;
    (void)lngCaliOffset;
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_RequestWtBTScale(PvBool* blnOnce, PvBool* result) {
    (void)blnOnce;
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_SwitchUnitBTScale(uint8_t byteWtUnit, PvBool* result) {
    (void)byteWtUnit;
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_TurnOffBTScale(PvVariant* result) {
    // The default is an empty PvVariant, matching this method's variant result type.
    return guarded(result, PvVariant{}, [&](PvVariant&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_SetAutoOffBTScale(uint8_t byteMinutes, PvBool* result) {
    (void)byteMinutes;
    return guarded(result, PvBool{}, [&](PvBool&) { fail(PV_E_NOTIMPL); });
}

PvStatus OrbekUSBScale::Orbek_ReadBatBTScale(int16_t* result) {
    return guarded(result, int16_t{}, [&](int16_t&) { fail(PV_E_NOTIMPL); });
}

} // namespace pimvelle

#pragma once
// The public interface of the scale driver library libpimvelle.so, shared by the library and by
// its clients (the program's scale library host).
//
// Contract:
// - The library has one creatable class, OrbekUSBScale, reached through the C entry point
//   PimvelleGetClassObject with the class identifier below; any other identifier fails with
//   PV_E_CLASSNOTAVAILABLE. The factory creates a new, independent object at each call.
// - Objects are reference counted (AddRef/Release); the last Release destroys the object and
//   releases every device handle it still holds. A client keeps the library loaded while it holds
//   an object; PimvelleCanUnloadNow tells when nothing is left.
// - Every method returns a status (PV_S_OK, or a failure code) and gives its result through its
//   last argument, which is output only. The result is set to its default (False, "", 0, an empty
//   variant) before the method runs; on a failure it keeps whatever the method had set before it
//   failed. No C++ exception ever leaves the library.
// - Texts are 8-bit characters (the ANSI code page); a weight number is written with "." as its
//   decimal separator whatever the locale, so that a reader taking "a leading number" (the
//   program's scale host) gets the whole value.
// - Booleans are 16-bit: True is -1, False is 0; an argument counts as True only when it is -1.
// - Calls on one object come from one thread at a time; the object has no threads of its own.
//   Reading a report waits up to 5 s; the load-cell kit questions (Orbek_GetLCSerialNumber,
//   Orbek_GetLCModelNumber) repeat up to 100 request/reply cycles and can block for minutes on a
//   silent device: never call them on a window thread.
// - The identifiers below are frozen: clients are built against them.
#include <cstdint>
#include <string>

namespace pimvelle {

using PvStatus = int32_t;
using PvBool = int16_t;
constexpr PvBool PvTrue = -1;
constexpr PvBool PvFalse = 0;

constexpr PvStatus PV_S_OK = 0;
constexpr PvStatus PV_S_FALSE = 1;
constexpr PvStatus PV_E_NOINTERFACE = static_cast<PvStatus>(0x80004002);
constexpr PvStatus PV_E_POINTER = static_cast<PvStatus>(0x80004003);
constexpr PvStatus PV_E_UNEXPECTED = static_cast<PvStatus>(0x8000FFFF);
constexpr PvStatus PV_E_NOAGGREGATION = static_cast<PvStatus>(0x80040110);
constexpr PvStatus PV_E_CLASSNOTAVAILABLE = static_cast<PvStatus>(0x80040111);
constexpr PvStatus PV_E_REGISTRATION = static_cast<PvStatus>(0x80040154);
// Failures of a method's own work: an index outside a report or the output image (a report
// length of 0 before any device was found, a report shorter than its layout, an output report
// longer than 65 bytes), a number that does not fit, a text that is not a number.
constexpr PvStatus PV_E_INDEX = static_cast<PvStatus>(0x800A0009);
constexpr PvStatus PV_E_OVERFLOW = static_cast<PvStatus>(0x800A0006);
constexpr PvStatus PV_E_TYPEMISMATCH = static_cast<PvStatus>(0x800A000D);

inline bool pvSucceeded(PvStatus s) {
    return s >= 0;
}

// Identifiers, as GUID texts in upper case with braces.
constexpr const char* CLSID_OrbekUSBScale = "{12E253C5-220F-4E44-99FD-0D8EAD671E02}";
constexpr const char* IID_OrbekUSBScale = "{99529106-2288-44A1-BA74-78E10F949D62}";
constexpr const char* LIBID_PimvelleDLL = "{4963478C-6150-43C4-9239-7E12E43826AD}";
constexpr const char* IID_PvUnknown = "{00000000-0000-0000-C000-000000000046}";
constexpr const char* IID_PvClassFactory = "{00000001-0000-0000-C000-000000000046}";
constexpr const char* PimvelleLibraryName = "PimvelleDLL";
constexpr const char* PimvelleLibraryHelp = "DLL for Orbek USB Scales";
constexpr int PimvelleLibraryMajor = 1;
constexpr int PimvelleLibraryMinor = 0;

// The result of Orbek_TurnOffBTScale: a variant that is always empty.
struct PvVariant {
    enum class Kind : int32_t { Empty = 0 };
    Kind kind = Kind::Empty;
};

class PvUnknown {
public:
    virtual PvStatus QueryInterface(const char* iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~PvUnknown() = default;
};

class PvClassFactory : public PvUnknown {
public:
    // outer must be null (no aggregation); iid is IID_OrbekUSBScale or IID_PvUnknown.
    virtual PvStatus CreateInstance(PvUnknown* outer, const char* iid, void** object) = 0;
    // True keeps the library loaded (PimvelleCanUnloadNow answers PV_S_FALSE) until False.
    virtual PvStatus LockServer(PvBool lock) = 0;

protected:
    ~PvClassFactory() = default;
};

// The class's interface: the 28 methods in their interface order. By-value arguments are plain
// parameters; by-reference ones are pointers (read, never changed); the result is the last pointer.
class _OrbekUSBScale : public PvUnknown {
public:
    virtual PvStatus Orbek_FindUSBScale(const std::string& strSN, PvBool* result) = 0;
    virtual PvStatus Orbek_GetScaleName(std::string* result) = 0;
    virtual PvStatus Orbek_GetScaleSerialNumber(std::string* result) = 0;
    virtual PvStatus DisconnectUSBScale() = 0;
    virtual PvStatus Orbek_GetScaleWeight(uint8_t byteWeightUnit, std::string* result) = 0;
    virtual PvStatus Orbek_GetScaleWeightDecimal(uint8_t byteWeightUnit, uint8_t numDecPlaces, std::string* result) = 0;
    virtual PvStatus FormatHexByte(std::string* strByte, std::string* result) = 0;
    virtual PvStatus Orbek_TareWeight(PvBool* result) = 0;
    virtual PvStatus Orbek_SwitchToCounting(PvBool* result) = 0;
    virtual PvStatus Orbek_SwitchToSampling(PvBool* result) = 0;
    virtual PvStatus Orbek_SwitchToHoldMode(PvBool* result) = 0;
    virtual PvStatus Orbek_SwitchToWeightUnit(uint8_t byteWtUnit, PvBool* result) = 0;
    virtual PvStatus Orbek_GetScaleCount(std::string* result) = 0;
    virtual PvStatus Orbek_GetADCount(std::string* result) = 0;
    virtual PvStatus Orbek_GetLCSerialNumber(std::string* result) = 0;
    virtual PvStatus Orbek_GetLCModelNumber(std::string* result) = 0;
    virtual PvStatus Orbek_GetDeviceVID(std::string* result) = 0;
    virtual PvStatus Orbek_GetDevicePID(std::string* result) = 0;
    virtual PvStatus Orbek_SwitchLCKitDisplay(uint8_t* byteUnit, PvBool* result) = 0;
    virtual PvStatus Orbek_GetDefaultUnit(uint8_t* result) = 0;
    virtual PvStatus Orbek_CalibrateLCKit(uint8_t* byteCaliPoint, int32_t* lngCaliOffset, PvBool* result) = 0;
    virtual PvStatus Orbek_RequestWtBTScale(PvBool* blnOnce, PvBool* result) = 0;
    virtual PvStatus Orbek_SwitchUnitBTScale(uint8_t byteWtUnit, PvBool* result) = 0;
    virtual PvStatus Orbek_TurnOffBTScale(PvVariant* result) = 0;
    virtual PvStatus Orbek_SetAutoOffBTScale(uint8_t byteMinutes, PvBool* result) = 0;
    virtual PvStatus Orbek_ReadBatBTScale(int16_t* result) = 0;
    virtual PvStatus Orbek_IsBTScale(PvBool* result) = 0;
    virtual PvStatus Orbek_FindAllScaleSN(std::string* result) = 0;

    // The optional arguments left out: a serial number of "" and the report's own unit (0).
    PvStatus Orbek_FindUSBScale(PvBool* result) { return Orbek_FindUSBScale(std::string(), result); }
    PvStatus Orbek_GetScaleWeight(std::string* result) { return Orbek_GetScaleWeight(0, result); }

protected:
    ~_OrbekUSBScale() = default;
};

} // namespace pimvelle

// The library's exported entry points (C linkage, the only symbols it exports).
extern "C" {
// The class factory for clsid (a GUID text, case ignored, braces optional), as iid.
pimvelle::PvStatus PimvelleGetClassObject(const char* clsid, const char* iid, void** object);
// PV_S_OK when no object and no server lock is alive, else PV_S_FALSE.
pimvelle::PvStatus PimvelleCanUnloadNow();
// Writes (or removes) the registration file <folder>/<class id>.path holding the library's
// absolute path. The folder is $PIMVELLE_CLASS_DIR when set, else
// ${XDG_CONFIG_HOME:-~/.config}/pimvelle/classes.
pimvelle::PvStatus PimvelleRegisterServer();
pimvelle::PvStatus PimvelleUnregisterServer();
}

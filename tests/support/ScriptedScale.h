#pragma once
// A scale object of the library whose answers a test scripts; with `fail` every call fails. Its
// weight call may wait as a silent scale's read does (weightWaitMs), so a test can see the window
// thread go on meanwhile. Its calls may come from another thread (the USB scale thread): the
// counters a test reads while a call may run are atomic.
#include "scalelib/Pimvelle.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

using namespace pimvelle;

class ScriptedScale final : public _OrbekUSBScale {
public:
    bool found = true;
    bool fail = false;
    std::string name = "BT Adapter";
    std::deque<std::string> weights; // an empty queue answers "" (scale lost), or repeats the last
    bool repeatLast = false;
    int weightWaitMs = 0; // each weight call waits this long first
    std::atomic<int> searches{0}, continuousRequests{0}, weightCalls{0}, weightCallsEnded{0};
    std::vector<int> units;

    PvStatus QueryInterface(const char*, void**) override { return PV_E_NOINTERFACE; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return m_refs;
    }
    PvStatus Orbek_FindUSBScale(const std::string&, PvBool* result) override {
        ++searches;
        *result = found ? PvTrue : PvFalse;
        return status();
    }
    PvStatus Orbek_GetScaleName(std::string* result) override {
        *result = name;
        return status();
    }
    PvStatus Orbek_GetScaleWeight(uint8_t unit, std::string* result) override {
        ++weightCalls;
        if (weightWaitMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(weightWaitMs));
        units.push_back(unit);
        if (!weights.empty()) {
            *result = weights.front();
            if (!repeatLast || weights.size() > 1)
                weights.pop_front();
        }
        ++weightCallsEnded;
        return status();
    }
    PvStatus Orbek_RequestWtBTScale(PvBool* once, PvBool* result) override {
        EXPECT_EQ(*once, PvFalse);
        ++continuousRequests;
        *result = PvTrue;
        return status();
    }
    PvStatus Orbek_GetScaleSerialNumber(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus DisconnectUSBScale() override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetScaleWeightDecimal(uint8_t, uint8_t, std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus FormatHexByte(std::string*, std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_TareWeight(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToCounting(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToSampling(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToHoldMode(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchToWeightUnit(uint8_t, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetScaleCount(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetADCount(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetLCSerialNumber(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetLCModelNumber(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetDeviceVID(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetDevicePID(std::string*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchLCKitDisplay(uint8_t*, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_GetDefaultUnit(uint8_t*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_CalibrateLCKit(uint8_t*, int32_t*, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SwitchUnitBTScale(uint8_t, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_TurnOffBTScale(PvVariant*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_SetAutoOffBTScale(uint8_t, PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_ReadBatBTScale(int16_t*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_IsBTScale(PvBool*) override { return PV_E_UNEXPECTED; }
    PvStatus Orbek_FindAllScaleSN(std::string*) override { return PV_E_UNEXPECTED; }

private:
    PvStatus status() const { return fail ? PV_E_INDEX : PV_S_OK; }
    std::atomic<uint32_t> m_refs{1};
};

} // namespace corvane::test

#pragma once
// A scale object on the scripted HID transport, with a reach into its transport steps.
#include "scalelib/OrbekUSBScale.h"
#include "scalelib/ScaleError.h"
#include "scalelib/hid/FakeHidTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pimvelle {

struct OrbekUSBScaleTestAccess {
    static bool receive(OrbekUSBScale& s) { return s.ReceiveScaleReport(); }
    static bool send(OrbekUSBScale& s) { return s.SendScaleReport(); }
    static std::array<uint8_t, 65>& image(OrbekUSBScale& s) { return s.byteOutputReport; }
};

} // namespace pimvelle

namespace corvane::test {

using Bytes = std::vector<uint8_t>;

struct ScaleFixture : ::testing::Test {
    std::shared_ptr<hid::FakeHidTransport> transport = std::make_shared<hid::FakeHidTransport>();
    // Released by hand at the end (the object deletes itself on its last release).
    pimvelle::OrbekUSBScale* scale = new pimvelle::OrbekUSBScale(transport);
    ~ScaleFixture() override { scale->Release(); }

    bool find(const std::string& sn = "") {
        pimvelle::PvBool r = 0;
        EXPECT_EQ(scale->Orbek_FindUSBScale(sn, &r), pimvelle::PV_S_OK);
        return r == pimvelle::PvTrue;
    }
    std::string text(pimvelle::PvStatus (pimvelle::OrbekUSBScale::*method)(std::string*)) {
        std::string r = "unset";
        EXPECT_EQ((scale->*method)(&r), pimvelle::PV_S_OK);
        return r;
    }
    bool receive() { return pimvelle::OrbekUSBScaleTestAccess::receive(*scale); }
    bool send() { return pimvelle::OrbekUSBScaleTestAccess::send(*scale); }
};

} // namespace corvane::test

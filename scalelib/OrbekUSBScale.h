#pragma once
// The scale driver class: finds the maker's scales, load-cell kits and Bluetooth adapter among
// the HID devices, reads and decodes their weight reports and sends them commands. Its state
// mirrors the class's documented fields; the public methods are guarded wrappers that turn any
// failure into a status (see Pimvelle.h).
#include "scalelib/Pimvelle.h"
#include "scalelib/hid/HidTransport.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pimvelle {

// The maker's identifiers and the rule that tells its devices.
constexpr uint16_t OrbekVendorId = 0x7B7C;
constexpr uint16_t PartnerVendorId = 0x1446;
constexpr uint16_t PartnerProductId = 0x6A73;
constexpr uint16_t BluetoothAdapterProductId = 0x701;
inline bool isLoadCellKitId(uint16_t vid, uint16_t pid) {
    return vid == OrbekVendorId && pid >= 0x300 && pid <= 0x320;
}
// The ids of a device the class drives (the partner's scale also by serial number, when asked).
inline bool isMakersDevice(uint16_t vid, uint16_t pid) {
    return vid == OrbekVendorId || (vid == PartnerVendorId && pid == PartnerProductId);
}

// A device string as the class reads it: the low byte of each UTF-16 unit up to the first zero
// byte, at most bufferBytes / 2 characters (128 bytes for the product, 50 for the serial number).
std::string deviceText(const std::u16string& units, size_t bufferBytes);

class OrbekUSBScale final : public _OrbekUSBScale {
public:
    explicit OrbekUSBScale(std::shared_ptr<hid::HidTransport> transport);
    ~OrbekUSBScale();
    OrbekUSBScale(const OrbekUSBScale&) = delete;
    OrbekUSBScale& operator=(const OrbekUSBScale&) = delete;

    // Objects alive in this process (the library's can-unload-now answer).
    static long liveObjects();

    PvStatus QueryInterface(const char* iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    PvStatus Orbek_FindUSBScale(const std::string& strSN, PvBool* result) override;
    PvStatus Orbek_GetScaleName(std::string* result) override;
    PvStatus Orbek_GetScaleSerialNumber(std::string* result) override;
    PvStatus DisconnectUSBScale() override;
    PvStatus Orbek_GetScaleWeight(uint8_t byteWeightUnit, std::string* result) override;
    PvStatus Orbek_GetScaleWeightDecimal(uint8_t byteWeightUnit, uint8_t numDecPlaces, std::string* result) override;
    PvStatus FormatHexByte(std::string* strByte, std::string* result) override;
    PvStatus Orbek_TareWeight(PvBool* result) override;
    PvStatus Orbek_SwitchToCounting(PvBool* result) override;
    PvStatus Orbek_SwitchToSampling(PvBool* result) override;
    PvStatus Orbek_SwitchToHoldMode(PvBool* result) override;
    PvStatus Orbek_SwitchToWeightUnit(uint8_t byteWtUnit, PvBool* result) override;
    PvStatus Orbek_GetScaleCount(std::string* result) override;
    PvStatus Orbek_GetADCount(std::string* result) override;
    PvStatus Orbek_GetLCSerialNumber(std::string* result) override;
    PvStatus Orbek_GetLCModelNumber(std::string* result) override;
    PvStatus Orbek_GetDeviceVID(std::string* result) override;
    PvStatus Orbek_GetDevicePID(std::string* result) override;
    PvStatus Orbek_SwitchLCKitDisplay(uint8_t* byteUnit, PvBool* result) override;
    PvStatus Orbek_GetDefaultUnit(uint8_t* result) override;
    PvStatus Orbek_CalibrateLCKit(uint8_t* byteCaliPoint, int32_t* lngCaliOffset, PvBool* result) override;
    PvStatus Orbek_RequestWtBTScale(PvBool* blnOnce, PvBool* result) override;
    PvStatus Orbek_SwitchUnitBTScale(uint8_t byteWtUnit, PvBool* result) override;
    PvStatus Orbek_TurnOffBTScale(PvVariant* result) override;
    PvStatus Orbek_SetAutoOffBTScale(uint8_t byteMinutes, PvBool* result) override;
    PvStatus Orbek_ReadBatBTScale(int16_t* result) override;
    PvStatus Orbek_IsBTScale(PvBool* result) override;
    PvStatus Orbek_FindAllScaleSN(std::string* result) override;
    using _OrbekUSBScale::Orbek_FindUSBScale;
    using _OrbekUSBScale::Orbek_GetScaleWeight;

    // Read access for tests of the state rules.
    bool scaleOpen() const { return blnScaleOpen; }
    bool loadCellKit() const { return blnLoadCellKit; }
    bool btScale() const { return blnBTScale; }
    int16_t versionNumber() const { return intVersionNumber; }
    bool hasDeviceHandle() const { return lngDeviceHandle != nullptr; }
    bool hasReaderHandle() const { return lngReaderHandle != nullptr; }
    int inputReportLength() const { return ScaleCaps.InputReportByteLength; }
    int outputReportLength() const { return ScaleCaps.OutputReportByteLength; }
    uint8_t capacityClass() const { return byteCapacityClass; }
    const std::string& lastWeight() const { return strLastWeight; }
    const std::string& scaleSN() const { return strScaleSN; }
    const std::array<uint8_t, 65>& outputImage() const { return byteOutputReport; }
    const std::vector<uint8_t>& inputReport() const { return byteInputReport; }

private:
    friend struct OrbekUSBScaleTestAccess; // the transport steps, for their own tests

    // Device search and transport.
    bool LocateScale();
    void QueryScaleCaps();
    bool ReceiveScaleReport();
    bool SendScaleReport();
    void ReleaseScaleHandles();
    void clearSearchState();
    std::string findAllScaleSN();
    bool examine(const hid::HidDeviceInfo& info, bool serialMatches);
    std::string readDeviceText(bool product);
    std::string getScaleName();
    std::string getScaleSerialNumber();

    // Weights and commands.
    std::string DecodeWeight(uint8_t u, uint8_t d);
    // DecodeWeight's steps: the report received and its status checked (a text to answer with
    // at once, or nothing), the reading taken from it, its value, its limit, its text.
    struct WeightReading;
    std::optional<std::string> receiveWeightReport(bool quessor);
    WeightReading readingOfReport(bool quessor);
    void readBluetoothValue(WeightReading& r);
    void readUsbValue(WeightReading& r);
    long capacityLimit(WeightReading& r);
    std::string weightText(const WeightReading& r, uint8_t u, uint8_t d) const;
    bool InitQuessorUnit();
    std::string formatHexByte(const std::string& text);
    void writeCommand(std::initializer_list<uint8_t> bytes, size_t first = 0);
    bool sendWithAttempts(int attempts);
    bool sendToCountingScale(std::initializer_list<uint8_t> command); // Mintrel and QV7311 only
    bool requestWtBTScale(PvBool once);
    bool switchUnitBTScale(uint8_t unit);
    std::string loadCellQuestion(uint8_t request);
    bool receiveOrSearchAgain(std::string& answer);
    uint8_t in(size_t index) const; // a byte of the last input report (index error past its end)
    bool nameHas(const char* word) const;

    std::shared_ptr<hid::HidTransport> m_transport;
    std::atomic<uint32_t> m_refs{1};

    struct {
        int InputReportByteLength = 0;
        int OutputReportByteLength = 0;
    } ScaleCaps;
    struct {
        uint16_t VendorID = 0;
        uint16_t ProductID = 0;
        uint16_t VersionNumber = 0;
    } ScaleAttrib;
    std::string strScalePath;
    std::unique_ptr<hid::HidDevice> lngDeviceHandle;
    bool blnScaleOpen = false;
    std::array<uint8_t, 65> byteOutputReport{};
    std::unique_ptr<hid::HidDevice> lngReaderHandle;
    std::vector<uint8_t> byteInputReport;
    std::string strScaleName;
    std::string strScaleSN;
    std::string strWantedSN;
    int16_t intVersionNumber = 0;
    uint8_t byteCapacityClass = 0;
    bool blnLoadCellKit = false;
    bool blnBTScale = false;
    std::string strLastWeight;
};

} // namespace pimvelle

#include "scalelib/OrbekUSBScale.h"

#include "scalelib/Guard.h"

#include <cstring>
#include <strings.h>

namespace pimvelle {

namespace {

std::atomic<long> g_liveObjects{0};

// How long a read waits for a report from a present device.
constexpr int ReadTimeoutMs = 5000;

bool sameId(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

} // namespace

std::string deviceText(const std::u16string& units, size_t bufferBytes) {
    std::string text;
    for (size_t i = 0; i < units.size() && 2 * i < bufferBytes; ++i) {
        const auto low = static_cast<uint8_t>(units[i] & 0xFF);
        if (low == 0)
            break;
        text.push_back(static_cast<char>(low));
    }
    return text;
}

OrbekUSBScale::OrbekUSBScale(std::shared_ptr<hid::HidTransport> transport) : m_transport(std::move(transport)) {
    ++g_liveObjects;
}

OrbekUSBScale::~OrbekUSBScale() {
    ReleaseScaleHandles();
    --g_liveObjects;
}

long OrbekUSBScale::liveObjects() {
    return g_liveObjects.load();
}

PvStatus OrbekUSBScale::QueryInterface(const char* iid, void** object) {
    if (!object)
        return PV_E_POINTER;
    *object = nullptr;
    if (!sameId(iid, IID_OrbekUSBScale) && !sameId(iid, IID_PvUnknown))
        return PV_E_NOINTERFACE;
    *object = static_cast<_OrbekUSBScale*>(this);
    AddRef();
    return PV_S_OK;
}

uint32_t OrbekUSBScale::AddRef() {
    return ++m_refs;
}

uint32_t OrbekUSBScale::Release() {
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// ---- The simple methods ----

PvStatus OrbekUSBScale::Orbek_FindUSBScale(const std::string& strSN, PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) {
        strWantedSN = strSN;
        r = toPvBool(LocateScale());
    });
}

// The product text (128-byte buffer) or the serial number (50 bytes) of lngDeviceHandle; "" when
// the query fails (no device, or a device gone).
std::string OrbekUSBScale::readDeviceText(bool product) {
    std::u16string units;
    if (!lngDeviceHandle)
        return {};
    const bool read = product ? lngDeviceHandle->productString(&units) : lngDeviceHandle->serialNumberString(&units);
    return read ? deviceText(units, product ? 128 : 50) : std::string();
}

std::string OrbekUSBScale::getScaleName() {
    return strScaleName = readDeviceText(true);
}

std::string OrbekUSBScale::getScaleSerialNumber() {
    return strScaleSN = readDeviceText(false);
}

PvStatus OrbekUSBScale::Orbek_GetScaleName(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = getScaleName(); });
}

PvStatus OrbekUSBScale::Orbek_GetScaleSerialNumber(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = getScaleSerialNumber(); });
}

PvStatus OrbekUSBScale::DisconnectUSBScale() {
    ReleaseScaleHandles();
    return PV_S_OK;
}

PvStatus OrbekUSBScale::Orbek_GetDeviceVID(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) {
        if (blnScaleOpen)
            r = std::to_string(static_cast<int16_t>(ScaleAttrib.VendorID));
    });
}

PvStatus OrbekUSBScale::Orbek_GetDevicePID(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) {
        if (blnScaleOpen)
            r = std::to_string(static_cast<int16_t>(ScaleAttrib.ProductID));
    });
}

PvStatus OrbekUSBScale::Orbek_IsBTScale(PvBool* result) {
    return guarded(result, PvFalse, [&](PvBool& r) { r = toPvBool(blnBTScale); });
}

PvStatus OrbekUSBScale::Orbek_FindAllScaleSN(std::string* result) {
    return guarded(result, std::string(), [&](std::string& r) { r = findAllScaleSN(); });
}

// ---- Search and listing ----

void OrbekUSBScale::clearSearchState() {
    lngDeviceHandle.reset();
    blnScaleOpen = false;
    blnLoadCellKit = false;
    blnBTScale = false;
    intVersionNumber = 0;
    ScaleAttrib = {};
}

// One device of the enumeration, examined: it is one of the maker's when its ids match (and, for
// the partner's scale, its serial number when the search asks for one) and it can be opened. The
// device list gives identities and serial numbers without opening anything; only a device that
// matches is opened, and it stays in lngDeviceHandle.
bool OrbekUSBScale::examine(const hid::HidDeviceInfo& info, bool serialMatches) {
    strScalePath = info.path;
    ScaleAttrib = {info.vendorId, info.productId, info.releaseNumber};
    bool match = isMakersDevice(info.vendorId, info.productId) && (info.vendorId == OrbekVendorId || serialMatches);
    if (match) {
        lngDeviceHandle = m_transport->open(info.path);
        match = lngDeviceHandle != nullptr; // a device that cannot be opened does not match
    }
    blnScaleOpen = match;
    intVersionNumber = match ? static_cast<int16_t>(info.releaseNumber) : int16_t(0);
    if (match)
        blnLoadCellKit = isLoadCellKitId(info.vendorId, info.productId);
    return match;
}

bool OrbekUSBScale::LocateScale() {
    clearSearchState();
    bool found = false;
    for (const hid::HidDeviceInfo& info : m_transport->enumerate()) {
        strScaleSN = strWantedSN.empty() ? std::string() : deviceText(info.serialNumber, 50);
        if (examine(info, strScaleSN == strWantedSN)) {
            blnBTScale = info.vendorId == OrbekVendorId && info.productId == BluetoothAdapterProductId;
            found = true;
            break;
        }
    }
    if (found) {
        QueryScaleCaps();
        lngReaderHandle.reset();
        lngReaderHandle = m_transport->open(strScalePath);
    }
    return found;
}

std::string OrbekUSBScale::findAllScaleSN() {
    std::string result;
    clearSearchState();
    for (const hid::HidDeviceInfo& info : m_transport->enumerate()) {
        lngDeviceHandle.reset(); // the previous device, examined
        strScaleSN = deviceText(info.serialNumber, 50);
        if (examine(info, true))
            result = strScaleSN + "-" + result;
    }
    // The last device examined stays open when it matched.
    return result;
}

void OrbekUSBScale::QueryScaleCaps() {
    ScaleCaps.InputReportByteLength = lngDeviceHandle->inputReportLength();
    ScaleCaps.OutputReportByteLength = lngDeviceHandle->outputReportLength();
}

// ---- Transport ----

bool OrbekUSBScale::ReceiveScaleReport() {
    const int length = ScaleCaps.InputReportByteLength;
    if (length <= 0)
        fail(PV_E_INDEX); // no device was ever found: no report to read into
    byteInputReport.assign(static_cast<size_t>(length), 0);
    hid::ReadResult r = hid::ReadResult::Failed;
    if (lngReaderHandle)
        r = lngReaderHandle->read(byteInputReport.data(), byteInputReport.size(), ReadTimeoutMs);
    switch (r) {
    case hid::ReadResult::Report:
        return true;
    case hid::ReadResult::TimedOut:
    case hid::ReadResult::Failed:
        // A silent device after the full wait, or a released or unplugged one at once (never a
        // report of zeros): the device is let go, and the weight methods search again.
        ReleaseScaleHandles();
        blnScaleOpen = false;
        return false;
    }
    return false;
}

bool OrbekUSBScale::SendScaleReport() {
    const int length = ScaleCaps.OutputReportByteLength;
    if (length <= 0 || length > static_cast<int>(byteOutputReport.size()))
        fail(PV_E_INDEX);
    return lngDeviceHandle && lngDeviceHandle->write(byteOutputReport.data(), static_cast<size_t>(length));
}

void OrbekUSBScale::ReleaseScaleHandles() {
    lngDeviceHandle.reset();
    lngReaderHandle.reset();
}

uint8_t OrbekUSBScale::in(size_t index) const {
    if (index >= byteInputReport.size())
        fail(PV_E_INDEX);
    return byteInputReport[index];
}

bool OrbekUSBScale::nameHas(const char* word) const {
    const std::string& name = strScaleName;
    const size_t n = std::strlen(word);
    if (n > name.size())
        return false;
    for (size_t i = 0; i + n <= name.size(); ++i)
        if (strncasecmp(name.data() + i, word, n) == 0)
            return true;
    return false;
}

void OrbekUSBScale::writeCommand(std::initializer_list<uint8_t> bytes, size_t first) {
    size_t i = first;
    for (uint8_t b : bytes)
        byteOutputReport[i++] = b;
}

bool OrbekUSBScale::sendWithAttempts(int attempts) {
    for (int i = 0; i < attempts; ++i)
        if (SendScaleReport())
            return true;
    return false;
}

} // namespace pimvelle

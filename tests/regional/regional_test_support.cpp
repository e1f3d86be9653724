#include "tests/regional/regional_test_support.h"

#include <cstdint>

#include "basic/text_types.h"
#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "regional/collator.h"
#include "regional/slots.h"

namespace regional_test {

namespace {

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::string TableFile(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t ch : text) Put16(bytes, ch);
    return bytes;
}

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    std::string central;
    for (const auto& [name, data] : entries) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = Crc32(data);
        const uint32_t size = static_cast<uint32_t>(data.size());
        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0);  // stored
        Put32(out, 0);  // time and date
        Put32(out, crc);
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(name.size()));
        Put16(out, 0);
        out += name;
        out += data;

        Put32(central, 0x02014B50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<uint32_t>(name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += name;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

std::u16string Text(const WSTRING& text) { return ToStd(text); }

std::u16string Widen(const std::string& text) {
    std::u16string wide;
    for (char c : text) wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

void RegionalTest::TearDown() {
    SetCurrentLanguageRecord(nullptr);
    ServiceTest::TearDown();
}

std::unique_ptr<COLLATOR> RegionalTest::MakeCollator() {
    auto collator = std::make_unique<COLLATOR>();
    collator->Construct();
    return collator;
}

}  // namespace regional_test

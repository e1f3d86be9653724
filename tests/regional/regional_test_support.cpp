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

void Put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

std::string TableFile(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t ch : text) Put16(bytes, ch);
    return bytes;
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

#include "tests/regional/regional_test_support.h"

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

std::u16string Text(const WSTRING& text) { return ToStd(text); }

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

// fuzz-libs: ui_lists
// The saved persistent UI variables as the store reads them at start-up:
// the first byte picks the file, bit 0 clear the store's own file
// "persistent_vars", set the older record "PERMANENT_V1"; the rest is the
// file. What was read is bound into, changed and written again.
#include "basic/atom_table.h"
#include "basic/memory.h"
#include "basic/variant.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/lists/persist/persistent_vars.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// One file to load; saves are taken and dropped.
class ONE_FILE : public IPERSISTENCYMANAGER {
public:
    ONE_FILE(const char* name, const uint8_t* data, size_t size) : name_(name), data_(data), size_(size) {}

    int LoadName(const CSTRING& name, void** data, uint32_t* size, int32_t, uint32_t, bool) override {
        *data = nullptr;
        *size = 0;
        if (name_ != name.GetText()) return 0;
        *data = AllocMemory(size_);
        if (size_ > 0) std::memcpy(*data, data_, size_);
        *size = static_cast<uint32_t>(size_);
        return 1;
    }
    int SaveName(const CSTRING&, const void*, uint32_t, int32_t, uint32_t, int32_t, bool) override { return 1; }
    int SaveFile(const CSTRING&, const WSTRING&, const void*, uint32_t, int32_t, uint32_t, int32_t) override {
        return 0;
    }
    int Save(const CSTRING&, const CSTRING&, const void*, uint32_t, int32_t, uint32_t, int32_t) override { return 0; }
    int Load(const CSTRING&, const CSTRING&, void**, uint32_t*, int32_t, uint32_t) override { return 0; }
    int LoadFile(const CSTRING&, const WSTRING&, void**, uint32_t*, int32_t, uint32_t) override { return 0; }
    int Delete(const CSTRING&, const CSTRING&, bool) override { return 0; }
    int DeleteFile(const CSTRING&, const WSTRING&) override { return 0; }
    int DeleteName(const CSTRING&, bool) override { return 0; }
    int Query() override { return 0; }
    intptr_t Pass(intptr_t value) override { return value; }
    FILE_STREAM* OpenStreamHere(const WSTRING&, int32_t, uint32_t, int32_t) override { return nullptr; }
    FILE_STREAM* OpenStream(const CSTRING&, const WSTRING&, int32_t, uint32_t, int32_t) override { return nullptr; }
    void RestartLazyWriter() override {}

private:
    std::string name_;
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ONE_FILE file((data[0] & 1) ? "PERMANENT_V1" : "persistent_vars", data + 1, size - 1);
    PERSISTENT_VARS store(&file, nullptr, 60);
    store.Load();
    VARIANT initial;
    initial.SetInt(1);
    for (const char* name : {"a", "speed", "x"}) {
        UI_VARIABLE* variable = UI_VARIABLE::Create(initial);
        variable->SetNameAtom(GetGlobalAtomTable()->Intern(name, true));
        store.Bind({}, variable->GetNameAtom(), variable);
        variable->GetValue().SetInt(2);
        variable->Release();
    }
    store.Save(true);
    return 0;
}

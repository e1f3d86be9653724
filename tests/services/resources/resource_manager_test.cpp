/*
 * Tests the resource manager with fakes that record what they are asked: providers that serve
 * strings from a map, and handlers that write each call into a shared list. The fixture takes the
 * manager from the repository on first use and gives it back at shutdown, so a restart can show
 * what the manager destroyed. A failed lookup gives null whatever the cause, so the tests tell the
 * causes apart by the messages captured from the "power" channel. The description test writes its
 * files first and then calls OnContentReady, which reads them.
 */
#include "services/resources/resource_manager.h"

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "filesys/file_stream.h"
#include "filesys/memory_image_stream.h"
#include "services/resources/file_resource_provider.h"
#include "basic/memory.h"
#include "tests/services/support/service_fixture.h"
#include "tests/support/log_capture.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace services_test {
namespace resource_manager_test {
namespace {

CSTRING C(const std::string& text) { return Utf8(text); }

// An empty text still allocates one byte, while the stream is told the true size 0, so an empty
// resource is a stream with nothing to read and not a null.
FILE_STREAM* MemoryStream(const std::string& bytes) {
    uint8_t* data = static_cast<uint8_t*>(AllocMemory(static_cast<uint32_t>(bytes.size() ? bytes.size() : 1)));
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return new MEMORY_IMAGE_STREAM(data, static_cast<int64_t>(bytes.size()));
}

// A provider of the protocols it is given, serving the resources it holds
// and counting what it is asked.
class FAKE_PROVIDER : public IRESOURCE_PROVIDER {
public:
    explicit FAKE_PROVIDER(std::vector<std::string> protocols) : protocols_(std::move(protocols)) {}

    void GetProtocols(std::vector<CSTRING>& protocols) override {
        for (const std::string& protocol : protocols_) protocols.push_back(C(protocol));
    }
    // Counts the question before the lookup, so a miss raises opens but leaves open alone; open
    // rises only when a stream is handed out.
    FILE_STREAM* Open(const CSTRING& identifier) override {
        ++opens;
        const auto it = resources.find(identifier.GetText());
        if (it == resources.end()) return nullptr;
        ++open;
        return MemoryStream(it->second);
    }
    // Deletes the stream made by Open, so open is the number of streams still out, and 0 means
    // each one came back here.
    void Close(FILE_STREAM* stream) override {
        --open;
        delete stream;
    }
    bool Exists(const CSTRING& identifier) override { return resources.count(identifier.GetText()) != 0; }
    void SetBasePath(const WSTRING& path) override { basePaths.push_back(Narrow(path)); }

    std::map<std::string, std::string> resources;
    std::vector<std::string> basePaths;
    int opens = 0;
    int open = 0;

private:
    std::vector<std::string> protocols_;
};

// Writes to a list and a counter owned by the test, so both must outlive the handler. The answer
// doubles as an identity: it is returned from Call and written by Notify, which shows which of
// several handlers was reached.
class FAKE_HANDLER : public IRESOURCE_HANDLER {
public:
    FAKE_HANDLER(int32_t answer, std::vector<std::string>* calls, int* destroyed)
        : answer_(answer), calls_(calls), destroyed_(destroyed) {}
    ~FAKE_HANDLER() override { ++*destroyed_; }
    int32_t Call(const CSTRING& name, intptr_t argument) override {
        calls_->push_back("call " + std::string(name.GetText()) + " " + std::to_string(argument));
        return answer_;
    }
    void Notify(intptr_t a, intptr_t b) override {
        calls_->push_back("notify " + std::to_string(answer_) + " " + std::to_string(a) + " " + std::to_string(b));
    }

private:
    int32_t answer_;
    std::vector<std::string>* calls_;
    int* destroyed_;
};

class ResourceManagerTest : public ServiceTest {
protected:
    // Gives the manager back before the base shuts down, and clears the pointer so that the next
    // Manager() call asks the repository again instead of using the old instance.
    void Shutdown() override {
        if (manager_) repository_->ReleaseService(IRESOURCE_MANAGER::NAME(), manager_);
        manager_ = nullptr;
        ServiceTest::Shutdown();
    }
    // Asks the repository once and keeps the pointer, so the single release in Shutdown balances
    // it.
    RESOURCE_MANAGER* Manager() {
        if (manager_ == nullptr) {
            manager_ = static_cast<RESOURCE_MANAGER*>(repository_->GetService(IRESOURCE_MANAGER::NAME()));
        }
        return manager_;
    }
    // Answers "<null>" for a resource that did not resolve, which keeps it apart from an empty
    // one. Deleting the resolved stream on return is what sends the provider's stream back. At
    // most 64 bytes are read, enough for the short texts here.
    std::string ReadResource(const std::string& identifier) {
        std::unique_ptr<FILE_STREAM> stream(Manager()->Resolve(C(identifier)));
        if (!stream) return "<null>";
        char buffer[64];
        const int32_t got = stream->Read(buffer, sizeof(buffer));
        return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    }
    // Starts from "stale" so that an expected empty text proves the manager cleared the output,
    // not merely left it alone.
    std::string Description(const std::string& id) {
        WSTRING text = Wide("stale");
        Manager()->GetDescription(Wide(id), text);
        return Narrow(text);
    }
    // Puts a zero byte after each char, low byte first: "a" becomes 61 00. This holds for
    // single-byte characters only; a UTF-8 sequence would fall apart into separate units.
    static std::string Utf16(const std::string& text, bool bom) {
        std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
        for (char c : text) {
            bytes.push_back(c);
            bytes.push_back('\0');
        }
        return bytes;
    }

    RESOURCE_MANAGER* manager_ = nullptr;
};

TEST_F(ResourceManagerTest, IdentifiersResolveThroughTheProvidersOfTheirProtocol) {
    test_support::LOG_CAPTURE log("power");
    FAKE_PROVIDER first({"x", "y"});
    FAKE_PROVIDER second({"x"});
    first.resources["x://a"] = "first a";
    second.resources["x://a"] = "second a";
    second.resources["x://b"] = "second b";
    Manager()->RegisterProvider(&first);
    Manager()->RegisterProvider(&second);

    // A null in logged means that the messages are not checked for that case.
    struct CASE {
        const char* identifier;
        const char* read;
        const char* logged;
    };
    const CASE cases[] = {
        {"nothing", "<null>", "protocol not found: nothing"},
        {"", "<null>", "protocol not found: "},
        {"://a", "<null>", "protocol not found: ://a"},
        {"z://a", "<null>", "no provider for resource: z://a"},
        {"x://a", "first a", nullptr},
        {"x://b", "second b", nullptr},
        {"x://c", "<null>", "resource not found: x://c"},
    };
    for (const CASE& c : cases) {
        log.Clear();
        EXPECT_EQ(ReadResource(c.identifier), c.read) << c.identifier;
        if (c.logged) {
            EXPECT_EQ(log.Count("power", 2, c.logged), 1) << c.identifier << log.Dump();
        }
    }
    // The second is asked only when the first has nothing.
    EXPECT_EQ(first.opens, 3);
    // Of the three x lookups, a stops at the first provider, while b and c go on to the second: 3
    // opens against 2.
    EXPECT_EQ(second.opens, 2);
    // ReadResource has dropped its streams by now, so a remainder would mean that one never got
    // back to its provider.
    EXPECT_EQ(first.open + second.open, 0);

    EXPECT_TRUE(Manager()->Exists(C("x://b")));
    EXPECT_FALSE(Manager()->Exists(C("x://c")));
    EXPECT_FALSE(Manager()->Exists(C("z://b")));
    log.Clear();
    EXPECT_FALSE(Manager()->Exists(C("plain")));
    EXPECT_EQ(log.Count("power", 2, "protocol not found: plain"), 1);

    Manager()->SetBasePath(Wide("base"));
    // The path is passed on once per registered protocol, not once per provider: the first serves
    // x and y and hears it twice.
    EXPECT_EQ(first.basePaths, (std::vector<std::string>{"base", "base"}));
    EXPECT_EQ(second.basePaths, (std::vector<std::string>{"base"}));

    Manager()->UnregisterProvider(&second);
    // The first provider still serves x but does not hold b, so the lookup fails once the second
    // is gone.
    EXPECT_EQ(ReadResource("x://b"), "<null>");
    Manager()->UnregisterProvider(&first);
    log.Clear();
    EXPECT_EQ(ReadResource("y://a"), "<null>");
    EXPECT_EQ(log.Count("power", 2, "no provider for resource: y://a"), 1);
}

// Both lookups fail, and only the message differs: "resource not found" means the protocol had a
// provider that was asked, "no provider" means that the protocol is no longer served. The test
// never registers or unregisters the provider itself.
TEST_F(ResourceManagerTest, TheFileProviderServesFileResourcesOnlyWhileItLives) {
    test_support::LOG_CAPTURE log("power");
    auto provider = std::make_unique<FILE_RESOURCE_PROVIDER>();
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(ReadResource("file://missing.txt"), "<null>");
    EXPECT_EQ(log.Count("power", 2, "resource not found: file://missing.txt"), 1) << log.Dump();
    // Destroyed before the manager: it takes itself back from the manager
    // it registered with, so the manager holds no stale provider.
    provider.reset();
    log.Clear();
    EXPECT_EQ(ReadResource("file://missing.txt"), "<null>");
    EXPECT_EQ(log.Count("power", 2, "no provider for resource: file://missing.txt"), 1) << log.Dump();
}

TEST_F(ResourceManagerTest, AResourceStreamReadsLinesAndGoesBackToItsProvider) {
    FAKE_PROVIDER provider({"mem"});
    provider.resources["mem://narrow"] = "one\r\ntwo\nlast";
    provider.resources["mem://wide"] = std::string("\xFF\xFE", 2) + Utf16("a\r\nb", false);
    Manager()->RegisterProvider(&provider);
    {
        // Scoped so that the stream is deleted before open is checked again. The test deletes what
        // Resolve returned, yet the count falls in the provider's Close, so the deletion must
        // reach it.
        std::unique_ptr<FILE_STREAM> stream(Manager()->Resolve(C("mem://narrow")));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(provider.open, 1);
        CSTRING line;
        std::vector<std::string> lines;
        // Lengths from 0 up are lines, so a blank line would not end the loop; only a negative
        // answer does. Both "\r\n" and "\n" end a line, and "last" counts without either.
        int32_t length;
        while ((length = stream->ReadLine(line)) >= 0) lines.push_back(line.GetLength() ? line.GetText() : "");
        EXPECT_EQ(length, -1);
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "last"}));
    }
    EXPECT_EQ(provider.open, 0);
    std::unique_ptr<FILE_STREAM> stream(Manager()->Resolve(C("mem://wide")));
    ASSERT_NE(stream, nullptr);
    WSTRING line;
    // The length 1 shows that neither the byte order mark nor the "\r" is counted as part of the
    // line.
    EXPECT_EQ(stream->ReadLineW(line), 1);
    EXPECT_EQ(Narrow(line), "a");
    EXPECT_EQ(stream->ReadLineW(line), 1);
    EXPECT_EQ(Narrow(line), "b");
    EXPECT_EQ(stream->ReadLineW(line), -1);
    stream.reset();
    EXPECT_EQ(provider.open, 0);
}

TEST_F(ResourceManagerTest, HandlersAreOwnedCalledAndNotifiedInNameOrder) {
    std::vector<std::string> calls;
    int destroyed = 0;
    // Registered as b, a, c, so that the later notification order a, b, c can only come from the
    // names.
    Manager()->RegisterHandler(C("b"), new FAKE_HANDLER(2, &calls, &destroyed));
    Manager()->RegisterHandler(C("a"), new FAKE_HANDLER(1, &calls, &destroyed));
    Manager()->RegisterHandler(C("c"), new FAKE_HANDLER(3, &calls, &destroyed));
    EXPECT_EQ(Manager()->CallHandler(C("b"), 5), 2);
    // An unknown name answers 0 and reaches no handler; the fakes answer other numbers, so 0
    // cannot come from one of them.
    EXPECT_EQ(Manager()->CallHandler(C("unknown"), 5), 0);
    // Registering a name again destroys the handler held before, the one answering 2, and later
    // calls reach the new one.
    Manager()->RegisterHandler(C("b"), new FAKE_HANDLER(20, &calls, &destroyed));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Manager()->CallHandler(C("b"), 6), 20);
    Manager()->NotifyHandlers(7, 8);
    EXPECT_EQ(calls, (std::vector<std::string>{"call b 5", "call b 6", "notify 1 7 8", "notify 20 7 8",
                                               "notify 3 7 8"}));
    Manager()->RemoveHandler(C("c"));
    // Removing a name that was not registered changes nothing: destroyed stays at 2, one replaced
    // and one removed.
    Manager()->RemoveHandler(C("never"));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Manager()->CallHandler(C("c"), 1), 0);
    // The rest go with the manager.
    Restart();
    // Four handlers were made in all; the two still registered, a and the second b, are destroyed
    // by the restart.
    EXPECT_EQ(destroyed, 4);
}

TEST_F(ResourceManagerTest, DescriptionsExpandTheirTemplates) {
    test_support::LOG_CAPTURE log("power");
    // A line is an id, a template name and then "name|value" parameters, split at ";". Empty
    // fields are passed over, so "named;;name" still finds its template. A line with only an id is
    // dropped, while a parameter without "|" is dropped alone and the rest of its line stays.
    WriteContent("description/a.dsc",
                 Utf16("route_info;route;%DIST%|12 km;%TIME%|ten minutes\r\n"
                       "  \r\n"
                       "only_id\n"
                       "named;;name\n"
                       "twice;t;%A%|x;broken;%B%|SKIN~y\n"
                       "again;first;%X%|one\n"
                       "escape;../x\n"
                       "absolute;/etc/passwd\n"
                       "missing;nofile\n",
                       true));
    // Repeats the id "again" from the other file: the template becomes the one named here, while
    // %X% from the first file is kept beside %Y%.
    WriteContent("description/b.dsc", Utf16("again;second;%Y%|two\n", true));
    WriteApp("i18n/description/route.tmpl", "Distance %DIST%, time %TIME%");
    WriteApp("i18n/description/name.tmpl", Utf16("wide", true));
    // The byte E9 stands alone, which is not valid UTF-8; the expected text has it as the
    // character U+00E9. A template with a byte order mark, like name.tmpl, is read as UTF-16.
    WriteApp("i18n/description/t.tmpl", "%A%%A% %B% \xE9");
    WriteApp("i18n/description/first.tmpl", "first %X%");
    WriteApp("i18n/description/second.tmpl", "second %X% %Y% %X%%Y%");
    WriteApp("x.tmpl", "outside");
    // Both skip messages are present as soon as this returns, so the lines are parsed here and not
    // at the first request.
    Manager()->OnContentReady();
    EXPECT_EQ(log.Count("power", 2, "skipping description line: only_id"), 1) << log.Dump();
    EXPECT_EQ(log.Count("power", 2, "skipping description parameter: broken"), 1) << log.Dump();

    struct CASE {
        const char* id;
        const char* text;
    };
    // In "twice" %A% is replaced at both places and "SKIN~y" yields just "y". Templates that are
    // refused or missing give an empty text.
    const CASE cases[] = {
        {"route_info", "Distance 12 km, time ten minutes"},
        {"named", "wide"},
        {"twice", "xx y \xC3\xA9"},
        {"again", "second one two onetwo"},
        {"escape", ""},
        {"absolute", ""},
        {"missing", ""},
        {"unknown", ""},
    };
    for (const CASE& c : cases) EXPECT_EQ(Description(c.id), c.text) << c.id;
    EXPECT_EQ(log.Count("power", 2, "description id not found: unknown"), 1) << log.Dump();
    EXPECT_EQ(log.Count("power", 2, "description template refused: ../x"), 1) << log.Dump();

    // The command in "other".
    CALL_MODEL* command = static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, "other.get_description"));
    // The model found by path must be the manager's own command, not a second one of the same
    // name.
    ASSERT_EQ(command, Manager()->GetDescriptionCommand());
    VARIANT_ARRAY stack;
    // Slot 0 carries the id in and slot 1 brings the text back, so both are added before the
    // arguments are laid over them.
    stack.AddEmpty();
    stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 2, -1);
    args.SetWString(0, Wide("route_info"));
    command->Invoke(args);
    WSTRING text;
    ASSERT_TRUE(args.GetWString(1, text));
    EXPECT_EQ(Narrow(text), "Distance 12 km, time ten minutes");
}

}  // namespace
}  // namespace resource_manager_test
}  // namespace services_test

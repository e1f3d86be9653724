/*
 * Fills a voice's TEXT_RULE_LIST from the lines of a rules file. LoadTextRules empties the list,
 * opens the file and passes the stream to ReadTextRules, which tries three patterns on a line in
 * turn and adds a rule for the first that matches. A script voice, a closed package or a missing
 * file leaves the list empty.
 */
#include "regional/voice_text_rules.h"

#include <memory>
#include <set>
#include <string>

#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/regex.h"
#include "basic/text_types.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"
#include "regional/text_rules.h"
#include "regional/voice_record.h"

namespace {

// The text of a group of the match; empty when it took no part.
WSTRING Group(const WSTRING& line, const REGEX_MATCH& match, int32_t group) {
    // The count is tested first so that the index stays inside the groups of the match.
    if (group >= match.groupCount || match.groupStart[group] < 0) return WSTRING();
    return line.Mid(match.groupStart[group], match.groupLength[group]);
}

struct MATCH_DELETER {
    void operator()(REGEX_MATCH* match) const { FreeMemory(match); }
};
using MATCH_PTR = std::unique_ptr<REGEX_MATCH, MATCH_DELETER>;

}  // namespace

void ReadTextRules(FILE_STREAM& stream, TEXT_RULE_LIST& rules) {
    REGEX equivalence;
    REGEX replacement;
    REGEX keyed;
    equivalence.Compile(WSTRING_REF(u"^(.+)==([^;]+)(;?.*)"), 0);
    replacement.Compile(WSTRING_REF(u"^/(.+)/-->\"(.*)\""), 0);
    keyed.Compile(WSTRING_REF(u"^:(.+)/(.+)/-->\"(.*)\""), 0);
    std::set<std::u16string> seen;
    WSTRING line;
    while (stream.ReadLineW(line) >= 0) {
        // Equivalences are tried first, so /a==b/-->"c" becomes the word /a with the replacement
        // b/-->"c".
        if (MATCH_PTR match{equivalence.Find(line)}) {
            WSTRING word = Group(line, *match, 1);
            word.MakeLower();
            std::u16string key = ToStd(word);
            // One final dot is dropped, so "Dr.==doctor;title" is stored as dr with doctor, and a
            // later "dr==drive" is skipped as a duplicate.
            if (!key.empty() && key.back() == u'.') key.pop_back();
            if (!seen.insert(key).second) continue;
            rules.AddRule(TEXT_RULE_LIST::EQUIVALENCE, FromStd(key), Group(line, *match, 2));
        } else if (MATCH_PTR keyedMatch{keyed.Find(line)}) {
            // The key is the first group of the line but the last argument.
            rules.AddRule(TEXT_RULE_LIST::KEYED_REPLACEMENT, Group(line, *keyedMatch, 2), Group(line, *keyedMatch, 3),
                          Group(line, *keyedMatch, 1));
        } else if (MATCH_PTR replacementMatch{replacement.Find(line)}) {
            rules.AddRule(TEXT_RULE_LIST::REPLACEMENT, Group(line, *replacementMatch, 1),
                          Group(line, *replacementMatch, 2));
        }
    }
    rules.Flush();
}

void LoadTextRules(VOICE_RECORD& voice) {
    TEXT_RULE_LIST& rules = voice.GetTextRules();
    rules.Clear();
    if (voice.IsLuaVoice() || !voice.HasPackage()) return;
    const uint32_t flags = OPEN_READ | OPEN_IN_MEMORY;
    // A null stream is no failure yet: rules.txt is tried next.
    std::unique_ptr<FILE_STREAM> stream(voice.OpenPackageFile(WSTRING::ConstructLiteral(u"config/rules2.txt"), flags));
    if (stream) {
        LOG(rules, 3, "Use rules2.txt");
    } else {
        LOG(rules, 3, "Use rules.txt");
        stream.reset(voice.OpenPackageFile(WSTRING::ConstructLiteral(u"config/rules.txt"), flags));
    }
    if (!stream) {
        LOG(rules, 3, "Warning: There are not rules.txt nor rules2.txt");
        return;
    }
    ReadTextRules(*stream, rules);
}

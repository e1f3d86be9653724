// Loading a voice's text rules from "config/rules2.txt" of its package, or
// else "config/rules.txt" (UTF-16 lines), each line one of
//     word==replacement[;comment]       an equivalence
//     /pattern/-->"replacement"         a replacement
//     :key/pattern/-->"replacement"     a replacement in texts with the key
// Other lines are skipped; the first equivalence of a word counts.
#pragma once

class FILE_STREAM;
class TEXT_RULE_LIST;
class VOICE_RECORD;

// Empties the voice's rules and, unless it is a script voice or its
// package is not open, reads them from its rules file (channel "rules"
// tells which file, or that there is none).
void LoadTextRules(VOICE_RECORD& voice);
// Adds the rules of the lines of the stream to the list and flushes it.
void ReadTextRules(FILE_STREAM& stream, TEXT_RULE_LIST& rules);

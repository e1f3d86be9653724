/*
 * Turns a compiled function prototype into texts that tests can compare, one per instruction and
 * one per constant. InstructionText decodes a single instruction with the help of the name table,
 * Listing applies it to the code in order, and CountOpcode searches the resulting lines by name.
 * Nested prototypes are not followed.
 */
#include "tests/script/engine/code_listing.h"

#include "script/engine/core/lua_instruction.h"

namespace script_test {

// Indexed by opcode value, so the order must match LuaOpcode and the size must match the bound in
// InstructionText.
const char* const OpcodeNames[43] = {
    "MOVE",   "LOADK",   "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL", "SETUPVAL",
    "SETTABLE", "NEWTABLE", "SELF",  "ADD",     "SUB",      "MUL",       "DIV",      "MOD",       "POW",
    "UNM",    "NOT",     "LEN",      "CONCAT",  "JMP",      "EQ",        "LT",       "LE",        "TEST",
    "TESTSET", "CALL",   "TAILCALL", "RETURN",  "FORLOOP",  "FORPREP",   "TFORLOOP", "SETLIST",   "CLOSE",
    "CLOSURE", "VARARG", "BAND",     "BOR",     "BXOR",     "BSHL",      "BSHR",
};

std::string InstructionText(LuaInstruction i) {
    // Six bits can hold 0 to 63, so values from 43 up are shown as a number, such as "OP50", and
    // never index the table.
    const uint32_t op = i & 0x3F;
    if (op >= 43) return "OP" + std::to_string(op);
    const LuaOpcode opcode = static_cast<LuaOpcode>(op);
    std::string text = OpcodeNames[op];
    text += " " + std::to_string(LuaGetA(i));
    // The format decides which operands follow A: two for ABC, as in "ADD 2 0 1", and one for the
    // other two.
    switch (LuaGetOpFormat(opcode)) {
        case LUA_FORMAT_ABC:
            text += " " + std::to_string(LuaGetB(i)) + " " + std::to_string(LuaGetC(i));
            break;
        case LUA_FORMAT_ABX:
            text += " " + std::to_string(LuaGetBx(i));
            break;
        case LUA_FORMAT_ASBX:
            text += " " + std::to_string(LuaGetSBx(i));
            break;
    }
    return text;
}

std::vector<std::string> Listing(const LuaProto* p) {
    std::vector<std::string> lines;
    for (int32_t pc = 0; pc < p->codeCount; ++pc) lines.push_back(InstructionText(p->code[pc]));
    return lines;
}

std::vector<std::string> ConstantTexts(const LuaProto* p) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < p->constantCount; ++i) {
        const LuaValue* k = &p->constants[i];
        switch (k->tag) {
            case LUA_TAG_NIL:
                texts.push_back("nil");
                break;
            case LUA_TAG_BOOLEAN:
                texts.push_back(k->value.boolean != 0 ? "true" : "false");
                break;
            case LUA_TAG_NUMBER:
                texts.push_back(std::to_string(k->value.number));
                break;
            case LUA_TAG_STRING:
                // The explicit length keeps zero bytes inside the string.
                texts.push_back("\"" + std::string(LuaAsString(k)->Bytes(), LuaAsString(k)->length) + "\"");
                break;
            case LUA_TAG_WSTRING: {
                std::string t = "L\"";
                const LuaWideString* s = LuaAsWideString(k);
                // Each unit is narrowed to one char, which keeps ASCII text readable; the L prefix
                // tells it from a byte string.
                for (uint32_t u = 0; u < s->length; ++u) t += static_cast<char>(s->Units()[u]);
                texts.push_back(t + "\"");
                break;
            }
            default:
                texts.push_back("?");
                break;
        }
    }
    return texts;
}

int CountOpcode(const LuaProto* p, const std::string& name) {
    int count = 0;
    for (const std::string& line : Listing(p)) {
        // The space belongs to the match: without it, counting "TEST" would also count "TESTSET"
        // lines.
        if (line.compare(0, name.size() + 1, name + " ") == 0) ++count;
    }
    return count;
}

}  // namespace script_test

/*
 * Runs a postfix list of cells against an EVALUATION_STACK. Operand cells are pushed, mostly as
 * borrowed values, and operator cells work on the top of the stack and leave their result there;
 * branch cells move the cell index instead. Variables, models and property references stay
 * references until an operator needs their value, and a marked cell is left unread by the usual
 * evaluation step. A nested run shares the stack of its caller and counts its own values from the
 * height it found. Models read on the way are added to the stack's viewer, if there is one.
 */
#include "ui/description/expressions/expression_interpreter.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/value_object.h"
#include "basic/variant_list.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "databind/model_path.h"
#include "databind/multi_viewer.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/expressions/call_argument_view.h"
#include "ui/description/expressions/code_binding.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// The object kind that AsVariable requires before it tries the cast.
constexpr uint32_t VARIABLE_KIND = 3;
// Runs nested deeper than this (an expression object calling itself) do
// nothing: the native stack would run out long before the code does.
constexpr int32_t MAX_RUN_DEPTH = 200;

// Modifier bits of a model path operator (word bits).
constexpr uint32_t PATH_SCOPE_BITS = 0x300;
// The upper of the two scope bits, so scope actions 2 (0x200) and 3 (0x300) both ask for the model
// itself, while action 1 (0x100) does not.
constexpr uint32_t PATH_REFERENCE = 0x200;
// Applied after the shift by PATH_TYPE_SHIFT: a requested type lies between 0 and 31, and 0 means
// none was requested.
constexpr uint32_t PATH_TYPE_MASK = 0x1F;

// One counter for all stacks: an evaluation started with a fresh stack still nests on the same
// native stack.
int32_t g_runDepth = 0;

VALUE_OBJECT* AsVariable(const VARIANT& cell) {
    if (cell.GetType() != VT_OBJECT || cell.GetObject() == nullptr) return nullptr;
    if (cell.GetObject()->GetKind() != VARIABLE_KIND) return nullptr;
    return dynamic_cast<VALUE_OBJECT*>(cell.GetObject());
}

// Can be null for an object cell too, so callers test the pointer and not the type.
DYNAMIC_OBJECT* AsObject(const VARIANT& cell) {
    const uint8_t type = cell.GetType();
    return type == VT_OBJECT || type == VT_HOST_OBJECT ? cell.GetObject() : nullptr;
}

// A reference without an object counts as none, which lets callers use `object` without a further
// test.
const MEMBER_REFERENCE* AsMemberReference(const VARIANT& cell) {
    if (cell.GetType() != VT_MEMBER_REF) return nullptr;
    const MEMBER_REFERENCE* reference = reinterpret_cast<const MEMBER_REFERENCE*>(cell.GetPayload());
    return reference != nullptr && reference->object != nullptr ? reference : nullptr;
}

bool IsModelCell(const VARIANT& cell) { return cell.GetType() == VT_MODEL_PATH || cell.GetType() == VT_MODEL; }

// Text and nil are not numbers here; Arithmetic does not convert them for operators other than
// addition.
bool IsNumber(const VARIANT& cell) {
    const uint8_t type = cell.GetType();
    return type == VT_INT || type == VT_INT64 || type == VT_DOUBLE;
}

// A generic model is first asked for its list form; the kind is then tested again, because that
// answer may be null.
ILIST_MODEL* AsList(IMODEL* model) {
    if (model == nullptr) return nullptr;
    if (model->GetKind() == MODEL_KIND_GENERIC) model = model->AsKind(MODEL_KIND_LIST);
    if (model == nullptr || model->GetKind() != MODEL_KIND_LIST) return nullptr;
    return dynamic_cast<ILIST_MODEL*>(model);
}

void AddToViewer(MULTI_VIEWER* viewer, IMODEL* model) {
    if (viewer != nullptr && model != nullptr) viewer->AddModel(model);
}

// Replaces the cell by an owned copy of `value`.
void StoreCopy(VARIANT& cell, const VARIANT& value) {
    // The copy is complete before the cell gives up its old content, so `value` may belong to
    // something the cell keeps alive.
    VARIANT copy;
    copy.InitCopy(value);
    cell.MoveAssign(copy);
}

// ---------------------------------------------------------------------
// Arithmetic. Results go into `result`, which starts as the left operand;
// an operation that does not apply leaves it so.

int64_t ClampToInt64(double value) {
    if (!(value == value)) return 0;   // NaN
    // Both bounds are exact doubles (2 to the 63rd), while the largest int64_t is not, hence `>=`
    // above. Converting a double outside the range would be undefined, so it is cut off first.
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    return int64_t(value);
}

// Integer division and remainder that never trap: false for a zero
// divisor; the smallest value divided by -1 gives itself, remainder 0.
template <typename T>
bool Divide(T left, T right, bool remainder, T& out) {
    if (right == 0) return false;
    if (right == T(-1)) {
        // Negating the smallest value would overflow: it stays itself.
        out = remainder || left == std::numeric_limits<T>::min() ? (remainder ? T(0) : left) : T(-left);
        return true;
    }
    // C++ division rounds toward zero: -7 by 2 gives -3, remainder -1.
    out = remainder ? T(left % right) : T(left / right);
    return true;
}

// Turns an unsigned result back into the signed type. The callers compute unsigned because signed
// overflow is undefined: 2147483647 + 1 becomes -2147483648.
template <typename T>
T Wrap(typename std::make_unsigned<T>::type value) {
    return static_cast<T>(value);
}

// The left operand alone decides the type of the sum: an int plus a double stays an int, with the
// right side converted by AsInt. The other operators widen to the larger of both types instead. A
// left operand that is neither number nor text leaves `result` unchanged.
void Add(VARIANT& result, const VARIANT& left, const VARIANT& right) {
    switch (left.GetType()) {
    case VT_INT: {
        using U = uint32_t;
        result.SetInt(Wrap<int32_t>(U(left.GetInt()) + U(right.AsInt())));
        break;
    }
    case VT_INT64: {
        using U = uint64_t;
        result.SetInt64(Wrap<int64_t>(U(left.AsInt64()) + U(right.AsInt64())));
        break;
    }
    case VT_DOUBLE:
        result.SetDouble(left.AsDouble() + right.AsDouble());
        break;
    case VT_TEXT: {
        CSTRING tail;
        // A right side without a text form leaves the left text as the result.
        if (!right.ToString(tail)) break;
        std::string text(left.GetText() != nullptr ? left.GetText() : "");
        text.append(tail.GetText(), size_t(tail.GetLength()));
        result.SetStringN(text.data(), int32_t(text.size()));
        break;
    }
    case VT_WTEXT: {
        WSTRING tail;
        if (!right.ToWString(tail)) break;
        std::u16string text;
        // A null text pointer counts as empty text.
        if (left.GetWText() != nullptr) text = left.GetWText();
        text.append(tail.GetText(), size_t(tail.GetLength()));
        VARIANT joined;
        joined.InitWStringN(text.data(), int32_t(text.size()));
        result.MoveAssign(joined);
        break;
    }
    default:
        break;
    }
}

// The types are tried from widest to narrowest: one double makes the operation double, otherwise
// one int64 makes it 64-bit, otherwise both are 32-bit. Integer division and remainder by zero
// give nil; the double division has no such test.
void Arithmetic(uint32_t code, VARIANT& result, const VARIANT& left, const VARIANT& right) {
    if (code == OP_ADD) {
        Add(result, left, right);
        return;
    }
    if (!IsNumber(left) || !IsNumber(right)) return;
    if (left.GetType() == VT_DOUBLE || right.GetType() == VT_DOUBLE) {
        const double a = left.AsDouble();
        const double b = right.AsDouble();
        switch (code) {
        case OP_SUBTRACT: result.SetDouble(a - b); break;
        case OP_DIVIDE: result.SetDouble(a / b); break;
        case OP_MULTIPLY: result.SetDouble(a * b); break;
        // Remainder of doubles works on their whole parts: 7.9 and 3.2 become 7 and 3, giving 1.0.
        // A divisor such as 0.5 becomes 0 and the result is nil.
        default: {
            int64_t remainder = 0;
            if (Divide<int64_t>(ClampToInt64(a), ClampToInt64(b), true, remainder)) {
                result.SetDouble(double(remainder));
            } else {
                result.SetNil();
            }
            break;
        }
        }
        return;
    }
    if (left.GetType() == VT_INT64 || right.GetType() == VT_INT64) {
        const int64_t a = left.AsInt64();
        const int64_t b = right.AsInt64();
        int64_t out = 0;
        switch (code) {
        case OP_SUBTRACT: out = Wrap<int64_t>(uint64_t(a) - uint64_t(b)); break;
        case OP_MULTIPLY: out = Wrap<int64_t>(uint64_t(a) * uint64_t(b)); break;
        // Only division and remainder get here; Divide tells them apart by the flag.
        default:
            if (!Divide<int64_t>(a, b, code == OP_MOD, out)) {
                result.SetNil();
                return;
            }
            break;
        }
        result.SetInt64(out);
        return;
    }
    // Both cells are VT_INT by now, as the wider types have returned above.
    const int32_t a = left.GetInt();
    const int32_t b = right.GetInt();
    int32_t out = 0;
    switch (code) {
    case OP_SUBTRACT: out = Wrap<int32_t>(uint32_t(a) - uint32_t(b)); break;
    case OP_MULTIPLY: out = Wrap<int32_t>(uint32_t(a) * uint32_t(b)); break;
    default:
        if (!Divide<int32_t>(a, b, code == OP_MOD, out)) {
            result.SetNil();
            return;
        }
        break;
    }
    result.SetInt(out);
}

// `order` is negative, zero or positive for left below, equal to or above right. OP_NOT_EQUAL
// takes the default case.
bool CompareResult(uint32_t code, int order) {
    switch (code) {
    case OP_EQUAL: return order == 0;
    case OP_LESS: return order < 0;
    case OP_GREATER: return order > 0;
    case OP_LESS_EQUAL: return order <= 0;
    case OP_GREATER_EQUAL: return order >= 0;
    default: return order != 0;
    }
}

// ---------------------------------------------------------------------
// One run of the cells.

class RUN {
public:
    // Remembers the present height as the floor of this run. The cells are not retained, so the
    // caller must keep the list alive until Execute returns.
    RUN(const VARIANT_LIST* cells, EVALUATION_STACK& stack)
        : cells_(cells->GetItems()), count_(int32_t(cells->count)), stack_(stack), base_(stack.GetCount()) {}

    void Execute();

private:
    // The values this run has left on the stack; operators test it so that they do not consume
    // cells of the caller.
    int32_t Height() const { return stack_.GetCount() - base_; }
    // Counts from the top, 0 being the top cell. The same number means another cell after a push
    // or pop, and the reference should not be kept across code that may grow the stack.
    VARIANT& At(int32_t fromTop) { return stack_[stack_.GetCount() - 1 - fromTop]; }
    void Pop() { stack_.RemoveAt(stack_.GetCount() - 1); }
    // Reads a reference in place unless OP_KEEP_REFERENCE has marked the cell.
    void Evaluate(VARIANT& cell) {
        if (!cell.IsMarked()) stack_.Dereference(cell);
    }
    // A dereferenced copy of the cell (owned); a property reference is read
    // through its object first (nil when it does not answer).
    void ReadCopy(const VARIANT& cell, VARIANT& out);
    // The next cell index after a skip of `distance` cells from `index`;
    // false when it leaves the cells.
    bool Jump(int32_t index, int32_t distance, int32_t& next) const;

    void PushOperand(const VARIANT& cell);
    // For the operator methods that return bool, false ends the run: too few values on the stack
    // or a jump out of the cells. `next` arrives as the following cell and changes only on a jump.
    bool Compare(uint32_t word, int32_t index, int32_t& next);
    bool Calculate(uint32_t word);
    bool Assign();
    bool ShortCircuit(uint32_t word, int32_t index, int32_t& next);
    bool EvaluateTop();
    bool Access(uint32_t word, int32_t keys);
    bool Call(uint32_t word);
    bool ModelPath(uint32_t word);
    void CurrentIndex();
    // Resolves a model path from the base cell over the segment cells.
    void ResolvePath(const VARIANT& base, const VARIANT* segments, int32_t count, uint32_t word, VARIANT& result);
    // One step from the container model cell with the key, into the key.
    void AccessModelStep(const VARIANT& container, VARIANT& key, bool reference);

    const VARIANT* cells_;
    int32_t count_;
    EVALUATION_STACK& stack_;
    // Stack height at the start. Cells below it belong to the caller and can be read through
    // immediate operands.
    int32_t base_;
};

void RUN::ReadCopy(const VARIANT& cell, VARIANT& out) {
    const MEMBER_REFERENCE* reference = AsMemberReference(cell);
    if (reference != nullptr) {
        // A member reference is the one kind Dereference does not read, so the property is fetched
        // here.
        if (!reference->object->GetProperty(reference->member, out)) out.SetNil();
    } else {
        out.InitCopy(cell);
    }
    // The property or copy may itself be a variable or a model, so it is read once more.
    stack_.Dereference(out);
}

// The distance counts from the cell after the operator: from index 4, distance 2 leads to cell 7,
// and from index 9, distance -6 leads back to 4. A target equal to `count_` is valid and ends the
// run normally. The sum is 64-bit so that it cannot overflow.
bool RUN::Jump(int32_t index, int32_t distance, int32_t& next) const {
    const int64_t target = int64_t(index) + 1 + distance;
    if (target < 0 || target > count_) return false;
    next = int32_t(target);
    return true;
}

// Pushes one cell. An immediate operand is the 1-based number of a cell below this run's floor,
// counted from the bottom of the stack: with `base_` 2, number 2 borrows `stack_[1]`, while 3
// leaves the new cell empty.
void RUN::PushOperand(const VARIANT& cell) {
    VARIANT* top = stack_.AddEmpty();
    if (cell.GetType() == VT_IMMEDIATE) {
        const int64_t number = int64_t(int32_t(uint32_t(cell.GetPayload())));
        if (number >= 1 && number <= base_) top->InitBorrowed(stack_[int32_t(number - 1)]);
        return;
    }
    top->InitBorrowed(cell);
    // Only an unmarked atom is looked up as a name, and only if the stack resolves names. An atom
    // the namespace does not know stays on the stack as an atom.
    if (cell.GetType() != VT_ATOM || cell.IsMarked() || !stack_.ResolvesNames()) return;
    KVUI_NAMESPACE* nameSpace = stack_.GetNamespace();
    if (nameSpace == nullptr) return;
    VARIANT resolved;
    if (nameSpace->ResolveValue(cell.GetAtom(), resolved, nullptr)) {
        // The stack may have grown while the name resolved.
        stack_[stack_.GetCount() - 1].MoveAssign(resolved);
    } else {
        resolved.Clear();
    }
}

// Compares the two top values, in three forms. The plain form replaces both with 1 or 0. The
// compound form keeps the left cell and puts the answer over the right one. The chain form serves
// runs like 1 < 5 < 3: when true, only the left value goes, so 5 is the left side of the next
// comparison; when false, 0 remains and the rest is jumped over.
bool RUN::Compare(uint32_t word, int32_t index, int32_t& next) {
    if (Height() < 2) return false;
    const uint32_t modifier = word & 0xFF00;
    VARIANT& right = At(0);
    Evaluate(right);
    VARIANT left;
    const VARIANT& second = At(1);
    // A compound left side must be read even if marked, since its cell stays behind as a
    // reference. A plain marked one is compared as it is.
    if ((modifier & WORD_COMPOUND) != 0 || !second.IsMarked()) {
        ReadCopy(second, left);
    } else {
        left.InitBorrowed(second);
    }
    // The right operand is fetched anew, because reading the left one may have run code that moved
    // the stack's storage.
    const bool truth = CompareResult(OperatorCode(word), VARIANT::Compare(left, At(0)));
    left.Clear();
    if ((modifier & WORD_COMPOUND) != 0) {
        At(0).SetInt(truth ? 1 : 0);
        return true;
    }
    if ((modifier & WORD_CHAIN) != 0) {
        if (truth) {
            // Takes out the cell under the top, which leaves the right operand for the next
            // comparison.
            stack_.RemoveAt(stack_.GetCount() - 2);
            return true;
        }
        At(1).SetInt(0);
        Pop();
        return Jump(index, OperatorCount(word), next);
    }
    At(1).SetInt(truth ? 1 : 0);
    Pop();
    return true;
}

// The plain form turns [a, b] into [a op b]. The compound form turns [target, b] into [target,
// value op b], which is the layout Assign expects.
bool RUN::Calculate(uint32_t word) {
    if (Height() < 2) return false;
    const bool compound = (word & WORD_COMPOUND) != 0;
    Evaluate(At(0));
    VARIANT left;
    if (compound) {
        ReadCopy(At(1), left);
    } else {
        Evaluate(At(1));
        left.InitBorrowed(At(1));
    }
    VARIANT result;
    // Arithmetic leaves `result` alone when an operation does not apply, so it has to start as the
    // left operand.
    result.InitCopy(left);
    Arithmetic(OperatorCode(word), result, left, At(0));
    left.Clear();
    At(compound ? 0 : 1).MoveAssign(result);
    if (!compound) Pop();
    return true;
}

// Expects [target, value] and leaves the target as the result, still a reference. In the cells for
// a = b = 3, the inner assignment leaves b, and the outer one reads 3 back from it through
// ReadCopy. A target that is no variable, model or member reference is left as it is.
bool RUN::Assign() {
    if (Height() < 2) return false;
    VARIANT value;
    ReadCopy(At(0), value);
    // The value must own its data before the cell it came from is popped and the target's old
    // content is replaced.
    value.MakeOwned();
    Pop();
    VARIANT& target = At(0);
    if (VALUE_OBJECT* variable = AsVariable(target)) {
        variable->GetValue().Assign(value);
    } else if (IsModelCell(target)) {
        IMODEL* model = target.GetModel();
        if (model != nullptr) value.StoreToValue(model, false);
    } else if (const MEMBER_REFERENCE* reference = AsMemberReference(target)) {
        reference->object->SetProperty(reference->member, value);
    }
    value.Clear();
    return true;
}

// Decides whether the left operand is already the answer. If so, it stays and the code of the
// right side is jumped over; if not, it is popped and the right side supplies the result. The
// compound form reads a copy and never pops, so the target remains for a following assignment.
bool RUN::ShortCircuit(uint32_t word, int32_t index, int32_t& next) {
    if (Height() < 1) return false;
    const uint32_t code = OperatorCode(word);
    const bool compound = OperatorModifier(word) != 0;
    VARIANT probe;
    if (compound) {
        ReadCopy(At(0), probe);
    } else {
        Evaluate(At(0));
        probe.InitBorrowed(At(0));
    }
    bool keep = false;
    if (code == OP_AND) keep = !probe.ToBool();
    if (code == OP_OR) keep = probe.ToBool();
    // Only nil falls through to the right side; 0 and empty text are kept.
    if (code == OP_DEFINED_OR) keep = probe.GetType() != VT_NIL;
    probe.Clear();
    if (keep) return Jump(index, OperatorCount(word), next);
    if (!compound) Pop();
    return true;
}

bool RUN::EvaluateTop() {
    if (Height() < 1) return false;
    if (At(0).GetType() != VT_CODE) {
        // Called directly and not through Evaluate, so even a marked reference is read here.
        stack_.Dereference(At(0));
        return true;
    }
    VARIANT code;
    // The code cell leaves the stack first, so that the values of the nested run take its place.
    code.MoveFrom(At(0));
    Pop();
    VARIANT_LIST* list = code.GetList();
    const int32_t first = stack_.GetCount();
    if (list != nullptr) {
        // The cell may borrow the list from code that this run might drop.
        VARIANT_LIST* held = list->Share();
        RunExpression(held, stack_);
        held->Release();
    }
    // The results may borrow from the cells of the list, and `code` is about to let go of it. Code
    // that leaves nothing has nothing to convert.
    if (first < stack_.GetCount()) stack_.MakeOwnedFrom(&stack_[first]);
    code.Clear();
    return true;
}

void RUN::AccessModelStep(const VARIANT& container, VARIANT& key, bool reference) {
    VARIANT segment;
    segment.InitBorrowed(key);
    VARIANT result;
    // The answer goes into a separate cell because `segment` borrows from `key`, which must stay
    // intact until the path is resolved.
    ResolvePath(container, &segment, 1, reference ? PATH_REFERENCE : 0, result);
    key.MoveAssign(result);
}

// Expects a container with its keys above it. Each key is replaced by what it finds and then
// serves as the container of the next: [a, b, c] becomes [a, a.b, c], then [a, a.b, a.b.c], and
// only the last cell is kept. Mode 1 (assignment target) and mode 2 (callee) affect the last step
// only.
bool RUN::Access(uint32_t word, int32_t keys) {
    if (keys < 0 || Height() < keys + 1) return false;
    const uint32_t mode = OperatorModifier(word);
    const int32_t first = stack_.GetCount() - keys - 1;
    for (int32_t i = first; i < stack_.GetCount(); ++i) Evaluate(stack_[i]);
    bool walked = true;
    for (int32_t i = first + 1; i < stack_.GetCount() && walked; ++i) {
        const VARIANT& container = stack_[i - 1];
        VARIANT& key = stack_[i];
        const bool last = i == stack_.GetCount() - 1;
        if (DYNAMIC_OBJECT* object = AsObject(container)) {
            const uint32_t atom = key.ToAtom();
            if (atom == 0) {
                walked = false;
            } else if (last && mode == 1) {
                // An assignment target is not read: the property need not exist yet.
                MakePropertyReference(key, object, atom);
            } else {
                VARIANT value;
                if (object->GetProperty(atom, value)) {
                    key.MoveAssign(value);
                } else {
                    value.Clear();
                    if (last && mode == 2) {
                        // A callee that is no readable property may still be a method, so object
                        // and name are kept for CallMethodCell.
                        MakePropertyReference(key, object, atom);
                    } else {
                        walked = false;
                    }
                }
            }
        } else if (container.GetType() == VT_LIST && container.GetList() != nullptr) {
            const VARIANT_LIST* list = container.GetList();
            if (key.GetType() == VT_INT && !(last && mode == 1)) {
                int64_t index = key.GetInt();
                // Negative indices count from the end: -1 in a list of 3 is item 2.
                if (index < 0) index += list->count;
                if (index >= 0 && index < int64_t(list->count)) StoreCopy(key, list->GetItems()[index]);
            }
        } else if (IsModelCell(container)) {
            // For a target or callee the last step keeps the model itself instead of a value.
            AccessModelStep(container, key, last && mode != 0);
        } else {
            walked = false;
        }
    }
    // One failed step makes the whole access nil, whatever the earlier steps found.
    if (!walked) stack_[stack_.GetCount() - 1].SetNil();
    // The end is exclusive, so the result moves down to the container's place.
    stack_.EraseIndices(first, stack_.GetCount() - 1);
    return true;
}

// The callee is on top with its arguments below. It is taken off first, which leaves the arguments
// as the top cells, where the called code looks for them. An empty stack counts as success and the
// run goes on.
bool RUN::Call(uint32_t word) {
    const int32_t arguments = OperatorCount(word);
    if (Height() < 1) return true;   // nothing to call
    if (arguments < 0 || Height() < arguments + 1) return false;
    VARIANT callee;
    callee.MoveFrom(At(0));
    Pop();
    // Modifier 1 keeps the callee as the reference it is; otherwise a variable or model is
    // replaced by its value before the type is examined.
    if (OperatorModifier(word) != 1 && !callee.IsMarked()) stack_.Dereference(callee);
    BUILTIN_FUNCTION* builtin =
        callee.GetType() == VT_FUNCTION ? reinterpret_cast<BUILTIN_FUNCTION*>(callee.GetPayload()) : nullptr;
    // A built-in that wants references gets its arguments unread; for other callees they are
    // turned into values here.
    if (builtin == nullptr || !builtin->WantsReferences()) {
        for (int32_t i = 0; i < arguments; ++i) Evaluate(At(i));
    }
    switch (callee.GetType()) {
    case VT_ATOM:
    case VT_OBJECT:
    case VT_MEMBER_REF:
        CallMethodCell(callee, stack_, arguments);
        break;
    case VT_MODEL_PATH:
    case VT_MODEL: {
        IMODEL* model = callee.GetModel();
        // A model can be invoked only if it is of the call kind.
        CALL_MODEL* command = model != nullptr && model->GetKind() == MODEL_KIND_CALL ? dynamic_cast<CALL_MODEL*>(model) : nullptr;
        if (command != nullptr) {
            CALL_ARGUMENT_VIEW view(stack_, arguments, command->GetArgCount());
            command->Invoke(view);
            view.Finish();
        }
        break;
    }
    case VT_FUNCTION:
        if (builtin != nullptr) builtin->Execute(stack_, arguments);
        break;
    default:
        break;
    }
    callee.Clear();
    return true;
}

// Walks from the base's model through the segments. The outcome is a model, a plain list item, or
// 1 or 0 if the path only asks for existence. A base without a model ends with a null model, not
// an error.
void RUN::ResolvePath(const VARIANT& base, const VARIANT* segments, int32_t count, uint32_t word, VARIANT& result) {
    const bool reference = (word & PATH_REFERENCE) != 0;
    bool exists = (word & WORD_PATH_EXISTS) != 0;
    const int32_t valueType = int32_t((word >> PATH_TYPE_SHIFT) & PATH_TYPE_MASK);
    IMODEL* model = nullptr;
    if (DYNAMIC_OBJECT* object = AsObject(base)) {
        model = object->GetModel();
    } else if (IsModelCell(base)) {
        model = base.GetModel();
    }
    bool itemTaken = false;
    for (int32_t i = 0; i < count && model != nullptr; ++i) {
        const VARIANT& segment = segments[i];
        const bool last = i == count - 1;
        if (segment.GetType() == VT_NIL) {
            model = nullptr;
            break;
        }
        // An integer is an index only where the model is a list; elsewhere its text serves as a
        // member name.
        ILIST_MODEL* list = segment.GetType() == VT_INT ? AsList(model) : nullptr;
        if (list != nullptr) {
            // The list is added before the index is checked, so the viewer gets it even when the
            // item is absent.
            AddToViewer(stack_.GetViewer(), list);
            int64_t index = segment.GetInt();
            const int32_t size = list->GetSize();
            if (index < 0) index += size;
            // Cleared beforehand: an index out of range or an item that is no model then ends the
            // walk with nothing found.
            model = nullptr;
            if (index < 0 || index >= size) break;
            VARIANT item;
            list->GetItemVariant(item, int32_t(index));
            if (item.GetType() == VT_MODEL && item.GetModel() != nullptr) {
                model = item.GetModel();
            } else if (last && !reference) {
                // A plain item has no members, so it counts only as the end of the path, and only
                // if no reference is wanted.
                result.MoveAssign(item);
                itemTaken = true;
            }
            item.Clear();
            continue;
        }
        CSTRING text;
        if (segment.GetType() == VT_ATOM) {
            text = CSTRING::ConstructCopy(GetGlobalAtomTable()->GetName(segment.GetAtom()));
        } else if (!segment.ToString(text)) {
            model = nullptr;
            break;
        }
        CSTRING_REF span(text);
        // The requested type applies to the last segment; those before it are looked up with kind
        // 0. A prefix in the segment text can change the kind.
        int32_t kind = last ? valueType : 0;
        bool asksExistence = false;
        ParseModelPathPrefix(span, &kind, &asksExistence);
        // An existence prefix has an effect on the last segment only.
        if (last && asksExistence) exists = true;
        // A segment with no name left after its prefix ends the walk.
        model = span.length > 0 ? model->GetMember(kind, span.text, span.length) : nullptr;
    }
    if (itemTaken) {
        if (exists && !reference) result.SetInt(1);
        return;
    }
    // A generic model is converted to the requested kind; if it has no such form, the path counts
    // as not found.
    if (model != nullptr && !reference && valueType != 0 && model->GetKind() == MODEL_KIND_GENERIC) {
        model = model->AsKind(valueType);
    }
    if (exists && !reference) {
        result.SetInt(model != nullptr ? 1 : 0);
    } else {
        // The pointer may be null; Dereference later turns such a cell into nil.
        result.SetPointer(model);
    }
}

// Expects the base with its segments above it, and puts the result in the base's place. The scope
// bits then update the stack of list scopes that CurrentIndex reads: 1 removes the innermost, 2
// adds the resolved model, 3 replaces the innermost or adds one if there is none.
bool RUN::ModelPath(uint32_t word) {
    const int32_t segments = OperatorCount(word);
    if (segments < 0 || Height() < segments + 1) return false;
    const int32_t first = stack_.GetCount() - segments;
    // Only the segments are read. The base has to stay a model, since its value would have no
    // members to walk.
    for (int32_t i = first; i < stack_.GetCount(); ++i) Evaluate(stack_[i]);
    VARIANT result;
    // Written as an offset from the first cell because `first` is one past the end when there are
    // no segments.
    ResolvePath(stack_[first - 1], &stack_[0] + first, segments, word, result);
    IMODEL* resolved = result.GetType() == VT_MODEL ? result.GetModel() : nullptr;
    stack_[first - 1].MoveAssign(result);
    stack_.EraseIndices(first, stack_.GetCount());
    std::vector<IMODEL*>& scopes = stack_.ListScopes();
    switch ((word & PATH_SCOPE_BITS) >> 8) {
    case 1:
        if (!scopes.empty()) scopes.pop_back();
        break;
    case 2:
        // A null model is added too, so that a later removal still matches this entry.
        scopes.push_back(resolved);
        break;
    case 3:
        if (scopes.empty()) {
            scopes.push_back(resolved);
        } else {
            scopes.back() = resolved;
        }
        break;
    default:
        break;
    }
    return true;
}

// Pushes the current index of the innermost list scope. Without a scope nothing is pushed; if the
// scope is no list or its index is out of range, the cell stays empty.
void RUN::CurrentIndex() {
    const std::vector<IMODEL*>& scopes = stack_.ListScopes();
    if (scopes.empty()) return;
    ILIST_MODEL* list = AsList(scopes.back());
    VARIANT* cell = stack_.AddEmpty();
    if (list == nullptr) return;
    const int32_t index = list->GetCurrentIndex();
    if (index >= 0 && index < list->GetSize()) cell->SetInt(index);
    // The index member is added to the viewer, since the index was read through GetCurrentIndex
    // and not through a model cell.
    if (stack_.GetViewer() != nullptr) AddToViewer(stack_.GetViewer(), list->GetMember(0, "index", 5));
}

// The main loop. An operator may redirect `next`; if it answers false, the loop ends and the
// values already on the stack become the result.
void RUN::Execute() {
    int32_t index = 0;
    bool running = true;
    while (running && index < count_) {
        const VARIANT& cell = cells_[index];
        int32_t next = index + 1;
        if (cell.GetType() != VT_OPERATOR) {
            PushOperand(cell);
            index = next;
            continue;
        }
        const uint32_t word = uint32_t(cell.GetPayload());
        const uint32_t code = OperatorCode(word);
        const int32_t n = OperatorCount(word);
        switch (code) {
        case OP_EQUAL:
        case OP_LESS:
        case OP_GREATER:
        case OP_LESS_EQUAL:
        case OP_GREATER_EQUAL:
        case OP_NOT_EQUAL:
            running = Compare(word, index, next);
            break;
        case OP_ADD:
        case OP_SUBTRACT:
        case OP_DIVIDE:
        case OP_MULTIPLY:
        case OP_MOD:
            running = Calculate(word);
            break;
        case OP_ASSIGN:
            running = Assign();
            break;
        case OP_NOT:
            running = Height() >= 1;
            if (running) {
                Evaluate(At(0));
                At(0).SetInt(At(0).ToBool() ? 0 : 1);
            }
            break;
        case OP_NEGATE:
            running = Height() >= 1;
            if (running) {
                Evaluate(At(0));
                At(0).Negate();
            }
            break;
        case OP_EVALUATE:
            running = EvaluateTop();
            break;
        case OP_KEEP_REFERENCE:
            running = Height() >= 1;
            // The mark makes Evaluate pass over the cell, so a following operator receives the
            // reference itself.
            if (running) At(0).SetMark(true);
            break;
        case OP_AND:
        case OP_OR:
        case OP_DEFINED_OR:
            running = ShortCircuit(word, index, next);
            break;
        case OP_DROP:
            // Clears all values of this run, not just the top one, and leaves the caller's cells
            // alone.
            stack_.EraseIndices(base_, stack_.GetCount());
            break;
        case OP_RETURN:
            running = false;
            break;
        case OP_CONDITIONAL:
            running = Height() >= 1;
            if (running) {
                Evaluate(At(0));
                const bool truth = At(0).ToBool();
                Pop();
                // Skips one cell more than the count: at index 2 with n = 3 the run goes on at
                // cell 7, passing over cells 3 to 6.
                if (!truth) running = Jump(index, n + 1, next);
            }
            break;
        case OP_JUMP:
            running = Jump(index, n, next);
            break;
        case OP_MEMBER_KEYS:
            // The keys are stored in the cells behind the operator. The jump check comes first, as
            // it proves that all n of them exist before they are read, and it also moves `next`
            // past them.
            running = n >= 0 && Height() >= 1 && Jump(index, n, next);
            if (running) {
                // Pushed directly and not through PushOperand, which could resolve an atom to a
                // value when the key itself is needed.
                for (int32_t i = 1; i <= n; ++i) stack_.AddEmpty()->InitBorrowed(cells_[index + i]);
                running = Access(word, n);
            }
            break;
        case OP_CALL:
            running = Call(word);
            break;
        case OP_ACCESS:
            running = Access(word, n);
            break;
        case OP_MODEL_PATH:
            running = ModelPath(word);
            break;
        case OP_CURRENT_INDEX:
            CurrentIndex();
            break;
        default:
            break;   // brackets and separators never reach the cells
        }
        index = next;
    }
    // What the code left becomes values, from the top down.
    for (int32_t i = stack_.GetCount() - 1; i >= base_; --i) {
        // The index is tested again in case reading a value has shortened the stack. Marked cells
        // stay references.
        if (i < stack_.GetCount()) Evaluate(stack_[i]);
    }
}

}  // namespace

// Names are resolved only on a stack without a viewer; with one, atom operands are pushed as
// atoms.
EVALUATION_STACK::EVALUATION_STACK(MULTI_VIEWER* viewer, KVUI_NAMESPACE* nameSpace)
    : viewer_(viewer), nameSpace_(nameSpace), resolveNames_(viewer == nullptr) {}

KVUI_NAMESPACE* EVALUATION_STACK::GetNamespace() {
    // The global namespace is fetched on first need and then kept. It may still be null, so
    // callers check.
    if (nameSpace_ == nullptr) nameSpace_ = GetGlobalUiNamespace();
    return nameSpace_;
}

VARIANT* EVALUATION_STACK::Top() { return GetCount() > 0 ? &(*this)[GetCount() - 1] : nullptr; }

VARIANT* EVALUATION_STACK::TopDereferenced() {
    VARIANT* top = Top();
    if (top != nullptr && !top->IsMarked()) Dereference(*top);
    return top;
}

// Replaces a variable or model cell by its value and leaves other cells as they are, member
// references included. It goes one level deep: a variable that holds a model gives the model cell,
// not the model's value.
void EVALUATION_STACK::Dereference(VARIANT& value) {
    if (VALUE_OBJECT* variable = AsVariable(value)) {
        // Copied before the cell is overwritten, because the cell may be what keeps the variable
        // alive.
        VARIANT copy;
        copy.InitCopy(variable->GetValue());
        value.MoveAssign(copy);
        return;
    }
    if (!IsModelCell(value)) return;
    IMODEL* model = value.GetModel();
    if (model == nullptr) {
        value.SetNil();
        return;
    }
    // The viewer gets the model before it is loaded.
    AddToViewer(viewer_, model);
    VARIANT loaded;
    loaded.LoadFromValue(model, false);
    value.MoveAssign(loaded);
}

// The answer is true even if nothing ran, so callers judge by the change in stack height. The list
// must outlive the run, which is why EvaluateTop holds a share of it.
bool RunExpression(const VARIANT_LIST* cells, EVALUATION_STACK& stack) {
    if (cells == nullptr || g_runDepth >= MAX_RUN_DEPTH) return true;
    ++g_runDepth;
    RUN(cells, stack).Execute();
    --g_runDepth;
    return true;
}

// Evaluates on a stack of its own. No value left gives an empty result, one value is the result
// itself, and several are gathered into a list.
void EvaluateExpression(VARIANT& result, const VARIANT_LIST* cells, KVUI_NAMESPACE* nameSpace, MULTI_VIEWER* viewer) {
    EVALUATION_STACK stack(viewer, nameSpace);
    RunExpression(cells, stack);
    VARIANT value;
    if (stack.GetCount() == 1) {
        // The value may borrow from the cells or the stack, and the stack ends with this function.
        stack[0].MakeOwned();
        value.MoveFrom(stack[0]);
    } else if (stack.GetCount() > 1) {
        stack.MakeOwnedFrom(&stack[0]);
        VARIANT_LIST* list = stack.ToList();
        value.Reset(VT_LIST);
        value.SetPayload(reinterpret_cast<uintptr_t>(list));
    }
    result.MoveAssign(value);
}

// No value counts as false, a single one by its own truth, and several as true. The stack is cut
// back to its former height, so the caller's cells are unaffected.
bool EvaluateExpressionAsBool(const VARIANT_LIST* cells, EVALUATION_STACK& stack) {
    const int32_t base = stack.GetCount();
    RunExpression(cells, stack);
    const int32_t left = stack.GetCount() - base;
    bool truth = left > 1;
    if (left == 1) truth = stack[base].ToBool();
    if (left > 0) stack.EraseIndices(base, stack.GetCount());
    return truth;
}

// Calls with the top `count` cells as arguments. An atom names a function of the namespace's
// environment, an object is called itself, and a member reference calls that method on its object.
// The answer is the number of results reported by the called code.
int32_t CallMethodCell(const VARIANT& cell, EVALUATION_STACK& stack, int32_t count) {
    if (count < 0 || count > stack.GetCount()) return 0;
    CALL_ARGS frame(&stack, stack.GetCount() - count, count, -1);
    int32_t result = 0;
    switch (cell.GetType()) {
    case VT_ATOM: {
        KVUI_NAMESPACE* nameSpace = stack.GetNamespace();
        NAMESPACE_ENVIRONMENT* environment = nameSpace != nullptr ? nameSpace->GetEnvironment() : nullptr;
        if (environment == nullptr) return 0;
        result = environment->CallFunction(cell.GetAtom(), frame);
        break;
    }
    case VT_OBJECT:
        if (cell.GetObject() == nullptr) return 0;
        result = cell.GetObject()->CallMethod(DYNAMIC_OBJECT::MEMBER_CALL, frame);
        break;
    case VT_MEMBER_REF: {
        const MEMBER_REFERENCE* reference = AsMemberReference(cell);
        if (reference == nullptr) return 0;
        result = reference->object->CallMethod(reference->member, frame);
        break;
    }
    default:
        return 0;
    }
    // The arguments are taken off only when the call reports a result count; a negative answer
    // skips this step and goes back to the caller.
    if (result >= 0) VARIANT_ARRAY::PopCallArgs(frame, result);
    return result;
}

// The data-binding layer's models as the variants see them: a model has a
// kind; a generic model (kind 0) exchanges its value as a VARIANT, a typed
// model through Get and Set of its value type. The data-binding layer
// implements these interfaces.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"

#include <cstdint>

class VARIANT;

enum MODEL_KIND : int32_t {
    MODEL_KIND_GENERIC = 0,
    MODEL_KIND_CALL = 1,
    MODEL_KIND_BOOL = 2,
    MODEL_KIND_INT = 3,
    MODEL_KIND_QWORD = 4,
    MODEL_KIND_DOUBLE = 5,
    MODEL_KIND_CSTRING = 6,
    MODEL_KIND_WSTRING = 7,
    MODEL_KIND_DATE = 8,
    MODEL_KIND_DATETIME = 9,
    MODEL_KIND_TIME = 10,
    MODEL_KIND_TIMESPAN = 11,
    MODEL_KIND_GCOOR = 12,
    MODEL_KIND_LIST = 13,
    MODEL_KIND_NODE = 14,
};

class IMODEL {
public:
    virtual ~IMODEL() = default;
    // The member model of that kind and name (length characters), or null.
    // The "value" member of a compound model is asked with kind 3.
    virtual IMODEL* GetMember(int32_t kind, const char* name, int32_t length) = 0;
    // The kind number; 0 for a model of no fixed kind.
    virtual int32_t GetKind() const = 0;

    // The value of a generic (kind 0) model.
    virtual bool HasValue() { return false; }
    // Writes an owned copy of the value into raw storage.
    virtual void GetValue(VARIANT& out);
    virtual void SetValue(const VARIANT& value) { (void)value; }
};

// The typed models: Set stores the value (ignored while read-only) and
// notifies the viewers when it changed.
class BOOL_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_BOOL; }
    virtual bool Get() = 0;
    virtual void Set(bool value) = 0;
};

class INT_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_INT; }
    virtual int32_t Get() = 0;
    virtual void Set(int32_t value) = 0;
};

class QWORD_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_QWORD; }
    virtual uint64_t Get() = 0;
    virtual void Set(uint64_t value) = 0;
};

class DOUBLE_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_DOUBLE; }
    virtual double Get() = 0;
    virtual void Set(double value) = 0;
};

class CSTRING_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_CSTRING; }
    virtual CSTRING Get() = 0;
    virtual void Set(const CSTRING& value) = 0;
};

class WSTRING_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_WSTRING; }
    virtual WSTRING Get() = 0;
    virtual void Set(const WSTRING& value) = 0;
};

class DATE_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_DATE; }
    virtual DATETYPE Get() = 0;
    virtual void Set(const DATETYPE& value) = 0;
};

class DATETIME_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_DATETIME; }
    virtual DATETIMETYPE Get() = 0;
    virtual void Set(const DATETIMETYPE& value) = 0;
};

class TIME_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_TIME; }
    virtual TIMETYPE Get() = 0;
    virtual void Set(const TIMETYPE& value) = 0;
};

class TIMESPAN_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_TIMESPAN; }
    virtual TIMESPAN Get() = 0;
    virtual void Set(const TIMESPAN& value) = 0;
};

class GCOOR_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_GCOOR; }
    virtual GCOOR Get() = 0;
    virtual void Set(const GCOOR& value) = 0;
};

// How model paths (variants of type 12) are resolved: the data-binding
// layer installs its path lookup (path, kind, parse prefixes) here. Until
// then, and after it is removed (null), no path resolves.
typedef IMODEL* (*MODEL_PATH_RESOLVER)(const char* path, int32_t kind, int32_t parsePrefixes);
void SetModelPathResolver(MODEL_PATH_RESOLVER resolver);
// The installed resolver's answer, or null.
IMODEL* ResolveModelPath(const char* path, int32_t kind, int32_t parsePrefixes);

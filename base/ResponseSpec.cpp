#include "ResponseSpec.h"
#include "ResponseCompoundSpec.h"

#include <variant>

class ResponseSpec::Record
{
public:
    std::variant<std::monostate, ResponseYNSpec, ResponseSelectSpec, ResponseStringSpec,
                 ResponseCompoundSpec>
        value;
};

namespace {
template <typename T, typename Variant>
T heldOr(const Variant &value, int mainType, T fallback)
{
    const T *held = std::get_if<T>(&value);
    return held && held->mainType == mainType ? *held : fallback;
}

ResponseSelectSpec noSelectSpec(ResponseMainType mainType)
{
    ResponseSelectSpec spec;
    spec.mainType = mainType;
    return spec;
}
}

ResponseSpec::ResponseSpec() : record(new Record) {}
// The record's kind decides its main type, whatever its mainType field
// says; a choice is multiple only when its record says so.
ResponseSpec::ResponseSpec(const ResponseYNSpec &spec)
    : record(new Record{ResponseYNSpec{YesNo, spec.subType}}) {}
ResponseSpec::ResponseSpec(const ResponseSelectSpec &spec)
    : record(new Record{ResponseSelectSpec{spec.mainType == MultiSelect ? MultiSelect : SingleSelect,
                                           spec.subType, spec.optionCount}}) {}
ResponseSpec::ResponseSpec(const ResponseStringSpec &spec)
    : record(new Record{ResponseStringSpec{String, spec.subType, spec.maxLength}}) {}
ResponseSpec::ResponseSpec(const ResponseCompoundSpec &spec) : record(new Record{spec}) {}
ResponseSpec::ResponseSpec(const ResponseSpec &other) : record(new Record(*other.record)) {}

ResponseSpec &ResponseSpec::operator=(const ResponseSpec &other)
{
    if (this != &other)
        *record = *other.record;
    return *this;
}

ResponseSpec::~ResponseSpec()
{
    delete record;
}

int ResponseSpec::getMainType() const
{
    if (const auto *select = std::get_if<ResponseSelectSpec>(&record->value))
        return select->mainType;
    static const int mainTypes[] = {None, YesNo, SingleSelect, String, Compound};
    return mainTypes[record->value.index()];
}

ResponseYNSpec ResponseSpec::getYesNoSpec() const
{
    return heldOr(record->value, YesNo, ResponseYNSpec());
}

ResponseSelectSpec ResponseSpec::getSingleSelectSpec() const
{
    return heldOr(record->value, SingleSelect, noSelectSpec(SingleSelect));
}

ResponseSelectSpec ResponseSpec::getMultiSelectSpec() const
{
    return heldOr(record->value, MultiSelect, noSelectSpec(MultiSelect));
}

ResponseStringSpec ResponseSpec::getStringSpec() const
{
    return heldOr(record->value, String, ResponseStringSpec());
}

ResponseCompoundSpec ResponseSpec::getCompoundSpec() const
{
    const auto *held = std::get_if<ResponseCompoundSpec>(&record->value);
    return held ? *held : ResponseCompoundSpec();
}

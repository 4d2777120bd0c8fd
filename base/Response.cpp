#include "Response.h"
#include "ResponseCompound.h"
#include "ResponseCompoundSpec.h"

#include <variant>

class Response::Record
{
public:
    std::variant<std::monostate, ResponseYN, ResponseSingleSelect, ResponseMultiSelect, ResponseString,
                 ResponseCompound>
        value;
};

namespace {
template <typename T, typename Variant>
T heldOr(const Variant &value, T fallback)
{
    const T *held = std::get_if<T>(&value);
    return held ? *held : fallback;
}
}

Response::Response() : record(new Record) {}
// The record's kind decides its main type, whatever its mainType field says.
Response::Response(const ResponseYN &response)
    : record(new Record{ResponseYN{YesNo, response.value}}) {}
Response::Response(const ResponseSingleSelect &response)
    : record(new Record{ResponseSingleSelect{SingleSelect, response.value}}) {}
Response::Response(const ResponseMultiSelect &response)
    : record(new Record{ResponseMultiSelect{MultiSelect, response.value}}) {}
Response::Response(const ResponseString &response)
    : record(new Record{ResponseString{String, response.text}}) {}
Response::Response(const ResponseCompound &response) : record(new Record{response}) {}
Response::Response(const Response &other) : record(new Record(*other.record)) {}

Response &Response::operator=(const Response &other)
{
    if (this != &other)
        *record = *other.record;
    return *this;
}

Response::~Response()
{
    delete record;
}

int Response::getMainType() const
{
    static const int mainTypes[] = {None, YesNo, SingleSelect, MultiSelect, String, Compound};
    return mainTypes[record->value.index()];
}

ResponseYN Response::getYesNo() const
{
    return heldOr(record->value, ResponseYN{YesNo, -1});
}

ResponseSingleSelect Response::getSingleSelect() const
{
    return heldOr(record->value, ResponseSingleSelect{SingleSelect, ~0u});
}

ResponseMultiSelect Response::getMultiSelect() const
{
    return heldOr(record->value, ResponseMultiSelect());
}

ResponseString Response::getString() const
{
    return heldOr(record->value, ResponseString());
}

ResponseCompound Response::getCompound() const
{
    return heldOr(record->value, ResponseCompound(ResponseCompoundSpec()));
}

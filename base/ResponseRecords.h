#ifndef RESPONSERECORDS_H
#define RESPONSERECORDS_H

#include <QString>

#include <cstdint>

// The records of the response model: what kind of answer a question expects
// (the question records) and the answers themselves. Every record starts
// with its main type.

enum ResponseMainType : std::int32_t {
    YesNo = 0,
    SingleSelect = 1,
    MultiSelect = 2,
    String = 3,
    Compound = 4,
    None = 5, // what a lookup yields where there is no entry
};

// -1 is the sub-type of the default records a lookup returns for a missing
// or mismatched entry.
struct ResponseYNSpec {
    enum SubType : std::int32_t { NoSubType = -1, YesOrNo = 0, TrueOrFalse = 1, AgreeOrDisagree = 2 };
    std::int32_t mainType = YesNo;
    SubType subType = NoSubType;
};

// One sub-type enumeration shared by single and multiple choice.
struct _EnumResponseSelectSubType {
    enum SubType : std::int32_t { NoSubType = -1, TextOptions = 0, NumberedOptions = 1 };
};

struct ResponseSelectSpec {
    std::int32_t mainType = SingleSelect; // SingleSelect or MultiSelect
    _EnumResponseSelectSubType::SubType subType = _EnumResponseSelectSubType::NoSubType;
    std::uint32_t optionCount = 0;
};

struct ResponseStringSpec {
    enum SubType : std::int32_t { NoSubType = -1, SingleLine = 0, MultiLine = 1 };
    std::int32_t mainType = String;
    SubType subType = NoSubType;
    std::int32_t maxLength = 0;
};

struct ResponseYN {
    std::int32_t mainType = YesNo;
    std::int32_t value = 0;
};

struct ResponseSingleSelect {
    std::int32_t mainType = SingleSelect;
    std::uint32_t value = 0; // the chosen option
};

struct ResponseMultiSelect {
    std::int32_t mainType = MultiSelect;
    std::uint32_t value = 0; // the set of chosen options
};

struct ResponseString {
    std::int32_t mainType = String;
    QString text;
};

#endif

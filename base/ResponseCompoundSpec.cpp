#include "ResponseCompoundSpec.h"

ResponseCompoundSpec::ResponseCompoundSpec() = default;

void ResponseCompoundSpec::addYesNoSpec(ResponseYNSpec::SubType subType)
{
    specs.append(ResponseYNSpec{YesNo, subType});
}

void ResponseCompoundSpec::addSingleSelectSpec(_EnumResponseSelectSubType::SubType subType,
                                               unsigned int optionCount)
{
    specs.append(ResponseSelectSpec{SingleSelect, subType, optionCount});
}

void ResponseCompoundSpec::addMultiSelectSpec(_EnumResponseSelectSubType::SubType subType,
                                              unsigned int optionCount)
{
    specs.append(ResponseSelectSpec{MultiSelect, subType, optionCount});
}

void ResponseCompoundSpec::addStringSpec(ResponseStringSpec::SubType subType, int maxLength)
{
    specs.append(ResponseStringSpec{String, subType, maxLength});
}

void ResponseCompoundSpec::addResponseSpec(ResponseSpec spec)
{
    const int type = spec.getMainType();
    if (type >= YesNo && type <= String)
        specs.append(spec);
}

int ResponseCompoundSpec::count() const
{
    return int(specs.size());
}

int ResponseCompoundSpec::getMainType(int index) const
{
    return getResponseSpec(index).getMainType();
}

ResponseSpec ResponseCompoundSpec::getResponseSpec(int index) const
{
    return index >= 0 && index < count() ? specs.at(index) : ResponseSpec();
}

ResponseYNSpec ResponseCompoundSpec::getYesNoResponseSpec(int index) const
{
    return getResponseSpec(index).getYesNoSpec();
}

ResponseSelectSpec ResponseCompoundSpec::getSingleSelectResponseSpec(int index) const
{
    return getResponseSpec(index).getSingleSelectSpec();
}

ResponseSelectSpec ResponseCompoundSpec::getMultiSelectResponseSpec(int index) const
{
    return getResponseSpec(index).getMultiSelectSpec();
}

ResponseStringSpec ResponseCompoundSpec::getStringResponseSpec(int index) const
{
    return getResponseSpec(index).getStringSpec();
}

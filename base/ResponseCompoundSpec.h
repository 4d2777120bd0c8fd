#ifndef RESPONSECOMPOUNDSPEC_H
#define RESPONSECOMPOUNDSPEC_H

#include "ResponseSpec.h"
#include "teskbase_export.h"

#include <QList>

// The questions of a form, in order: what kind of answer each expects.
// Lookups of an index that names no entry yield main type None or the
// kind's default record with sub-type -1.
class TESKBASE_EXPORT ResponseCompoundSpec
{
public:
    ResponseCompoundSpec();

    void addYesNoSpec(ResponseYNSpec::SubType subType);
    void addSingleSelectSpec(_EnumResponseSelectSubType::SubType subType, unsigned int optionCount);
    void addMultiSelectSpec(_EnumResponseSelectSubType::SubType subType, unsigned int optionCount);
    void addStringSpec(ResponseStringSpec::SubType subType, int maxLength);
    // Takes yes/no, choice and string entries; ignores compound and None.
    void addResponseSpec(ResponseSpec spec);

    int count() const;
    int getMainType(int index) const;
    ResponseSpec getResponseSpec(int index) const;
    ResponseYNSpec getYesNoResponseSpec(int index) const;
    ResponseSelectSpec getSingleSelectResponseSpec(int index) const;
    ResponseSelectSpec getMultiSelectResponseSpec(int index) const;
    ResponseStringSpec getStringResponseSpec(int index) const;

private:
    QList<ResponseSpec> specs;
};

#endif

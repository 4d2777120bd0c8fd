#ifndef RESPONSECOMPOUND_H
#define RESPONSECOMPOUND_H

#include "Response.h"
#include "ResponseCompoundSpec.h"
#include "teskbase_export.h"

#include <QList>

// The answers to the questions of a ResponseCompoundSpec, one per entry,
// starting from defaults. A setter takes only an answer of the entry's kind;
// getters yield the kind's default for a missing or mismatched entry.
class TESKBASE_EXPORT ResponseCompound
{
public:
    explicit ResponseCompound(ResponseCompoundSpec spec);

    int count() const;
    int getMainType(int index) const;
    Response getResponse(int index) const;
    ResponseYN getYesNoResponse(int index) const;
    ResponseSingleSelect getSingleSelectResponse(int index) const;
    ResponseMultiSelect getMultiSelectResponse(int index) const;
    ResponseString getStringResponse(int index) const;

    void setResponse(int index, Response response);
    void setYesNoResponse(int index, int value);
    void setSingleSelectResponse(int index, unsigned int value);
    void setMultiSelectResponse(int index, unsigned int value);
    void setStringResponse(int index, QString text);

private:
    ResponseCompoundSpec spec;
    QList<Response> responses;
};

#endif

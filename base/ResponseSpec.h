#ifndef RESPONSESPEC_H
#define RESPONSESPEC_H

#include "ResponseRecords.h"
#include "teskbase_export.h"

class ResponseCompoundSpec;

// One question record of any main type, owned and copied deeply.
// A default-constructed ResponseSpec holds the main-type-only record None.
class TESKBASE_EXPORT ResponseSpec
{
public:
    ResponseSpec();
    ResponseSpec(const ResponseYNSpec &spec);
    ResponseSpec(const ResponseSelectSpec &spec);
    ResponseSpec(const ResponseStringSpec &spec);
    ResponseSpec(const ResponseCompoundSpec &spec);
    ResponseSpec(const ResponseSpec &other);
    ResponseSpec &operator=(const ResponseSpec &other);
    ~ResponseSpec();

    int getMainType() const;
    // The held record when it is of that kind, else that kind's default
    // record with sub-type -1.
    ResponseYNSpec getYesNoSpec() const;
    ResponseSelectSpec getSingleSelectSpec() const;
    ResponseSelectSpec getMultiSelectSpec() const;
    ResponseStringSpec getStringSpec() const;
    ResponseCompoundSpec getCompoundSpec() const;

private:
    class Record;
    Record *record;
};

#endif

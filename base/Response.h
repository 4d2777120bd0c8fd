#ifndef RESPONSE_H
#define RESPONSE_H

#include "ResponseRecords.h"
#include "teskbase_export.h"

class ResponseCompound;

// One answer record of any main type, owned and copied deeply.
// A default-constructed Response holds the main-type-only record None.
class TESKBASE_EXPORT Response
{
public:
    Response();
    Response(const ResponseYN &response);
    Response(const ResponseSingleSelect &response);
    Response(const ResponseMultiSelect &response);
    Response(const ResponseString &response);
    Response(const ResponseCompound &response);
    Response(const Response &other);
    Response &operator=(const Response &other);
    ~Response();

    int getMainType() const;
    // The held record when it is of that kind, else the kind's default:
    // {YesNo, -1}, {SingleSelect, all bits set}, {MultiSelect, 0},
    // {String, empty}, an empty compound.
    ResponseYN getYesNo() const;
    ResponseSingleSelect getSingleSelect() const;
    ResponseMultiSelect getMultiSelect() const;
    ResponseString getString() const;
    ResponseCompound getCompound() const;

private:
    class Record;
    Record *record;
};

#endif

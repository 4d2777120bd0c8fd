#include "ResponseCompound.h"

ResponseCompound::ResponseCompound(ResponseCompoundSpec spec)
    : spec(spec)
{
    for (int i = 0; i < spec.count(); ++i) {
        switch (spec.getMainType(i)) {
        case YesNo:
            responses.append(ResponseYN());
            break;
        case SingleSelect:
            responses.append(ResponseSingleSelect());
            break;
        case MultiSelect:
            responses.append(ResponseMultiSelect());
            break;
        case String:
            responses.append(ResponseString());
            break;
        default:
            break;
        }
    }
}

int ResponseCompound::count() const
{
    return int(responses.size());
}

int ResponseCompound::getMainType(int index) const
{
    return getResponse(index).getMainType();
}

Response ResponseCompound::getResponse(int index) const
{
    return index >= 0 && index < count() ? responses.at(index) : Response();
}

ResponseYN ResponseCompound::getYesNoResponse(int index) const
{
    return getResponse(index).getYesNo();
}

ResponseSingleSelect ResponseCompound::getSingleSelectResponse(int index) const
{
    return getResponse(index).getSingleSelect();
}

ResponseMultiSelect ResponseCompound::getMultiSelectResponse(int index) const
{
    return getResponse(index).getMultiSelect();
}

ResponseString ResponseCompound::getStringResponse(int index) const
{
    return getResponse(index).getString();
}

void ResponseCompound::setResponse(int index, Response response)
{
    const int present = getMainType(index); // None for a missing index
    if (present == None || present != response.getMainType())
        return;
    responses[index] = response; // detaches from copies first
}

void ResponseCompound::setYesNoResponse(int index, int value)
{
    setResponse(index, ResponseYN{YesNo, value});
}

void ResponseCompound::setSingleSelectResponse(int index, unsigned int value)
{
    setResponse(index, ResponseSingleSelect{SingleSelect, value});
}

void ResponseCompound::setMultiSelectResponse(int index, unsigned int value)
{
    setResponse(index, ResponseMultiSelect{MultiSelect, value});
}

void ResponseCompound::setStringResponse(int index, QString text)
{
    setResponse(index, ResponseString{String, text});
}

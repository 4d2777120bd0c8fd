// The response model: specifications, default answers, typed getters and
// setters that refuse the wrong kind, and independent copies.
#include <ResponseCompound.h>
#include <ResponseCompoundSpec.h>

#include <QtTest>

namespace {
const unsigned int allBits = 0xffffffffu;

// yes/no, string, single choice (3 options), multiple choice (4 options).
ResponseCompoundSpec formSpec()
{
    ResponseCompoundSpec spec;
    spec.addYesNoSpec(ResponseYNSpec::TrueOrFalse);
    spec.addStringSpec(ResponseStringSpec::MultiLine, 80);
    spec.addSingleSelectSpec(_EnumResponseSelectSubType::TextOptions, 3);
    spec.addMultiSelectSpec(_EnumResponseSelectSubType::NumberedOptions, 4);
    return spec;
}

// One row per getter: what it yields for every index of the form and for
// the missing indexes -1 and 4, as "mainType/value" text.
QString answers(const ResponseCompound &c, int index)
{
    return QStringLiteral("%1/%2 %3/%4 %5/%6 %7/%8")
        .arg(c.getYesNoResponse(index).mainType).arg(c.getYesNoResponse(index).value)
        .arg(c.getSingleSelectResponse(index).mainType).arg(c.getSingleSelectResponse(index).value)
        .arg(c.getMultiSelectResponse(index).mainType).arg(c.getMultiSelectResponse(index).value)
        .arg(c.getStringResponse(index).mainType).arg(c.getStringResponse(index).text);
}
}

class TestResponseCompound : public QObject
{
    Q_OBJECT

private slots:
    void specEntries();
    void specLookupDefaults();
    void addResponseSpecTakesSimpleKindsOnly();
    void defaultAnswers_data();
    void defaultAnswers();
    void settersRefuseWrongKind();
    void setResponseByMainType();
    void copiesAreIndependent();
    void singleValuesCopyDeeply();
};

void TestResponseCompound::specEntries()
{
    const ResponseCompoundSpec spec = formSpec();
    QCOMPARE(spec.count(), 4);
    const QList<int> types{spec.getMainType(0), spec.getMainType(1), spec.getMainType(2), spec.getMainType(3),
                           spec.getMainType(4), spec.getMainType(-1)};
    QCOMPARE(types, QList<int>({YesNo, String, SingleSelect, MultiSelect, None, None}));

    QCOMPARE(spec.getYesNoResponseSpec(0).subType, ResponseYNSpec::TrueOrFalse);
    QCOMPARE(spec.getStringResponseSpec(1).maxLength, 80);
    QCOMPARE(spec.getStringResponseSpec(1).subType, ResponseStringSpec::MultiLine);
    QCOMPARE(spec.getSingleSelectResponseSpec(2).optionCount, 3u);
    QCOMPARE(spec.getMultiSelectResponseSpec(3).optionCount, 4u);
    QCOMPARE(spec.getMultiSelectResponseSpec(3).mainType, int(MultiSelect));
}

void TestResponseCompound::specLookupDefaults()
{
    const ResponseCompoundSpec spec = formSpec();
    const ResponseYNSpec yn = spec.getYesNoResponseSpec(-1);
    QCOMPARE(yn.mainType, int(YesNo));
    QCOMPARE(int(yn.subType), -1);

    const ResponseSelectSpec single = spec.getSingleSelectResponseSpec(3); // a multiple-choice entry
    QCOMPARE(single.mainType, int(SingleSelect));
    QCOMPARE(int(single.subType), -1);
    QCOMPARE(single.optionCount, 0u);
    const ResponseSelectSpec multi = spec.getMultiSelectResponseSpec(2); // a single-choice entry
    QCOMPARE(multi.mainType, int(MultiSelect));
    QCOMPARE(int(multi.subType), -1);
    const ResponseStringSpec text = spec.getStringResponseSpec(0);
    QCOMPARE(text.mainType, int(String));
    QCOMPARE(int(text.subType), -1);
    QCOMPARE(text.maxLength, 0);
    QCOMPARE(spec.getResponseSpec(99).getMainType(), int(None));
}

void TestResponseCompound::addResponseSpecTakesSimpleKindsOnly()
{
    ResponseCompoundSpec spec = formSpec();
    spec.addResponseSpec(spec.getResponseSpec(99));
    spec.addResponseSpec(ResponseSpec(formSpec()));
    QCOMPARE(spec.count(), 4);

    spec.addResponseSpec(spec.getResponseSpec(3));
    spec.addResponseSpec(ResponseStringSpec{String, ResponseStringSpec::SingleLine, 12});
    QCOMPARE(spec.count(), 6);
    QCOMPARE(spec.getMultiSelectResponseSpec(4).optionCount, 4u);
    QCOMPARE(spec.getStringResponseSpec(5).maxLength, 12);

    // A compound spec kept in a ResponseSpec comes back whole.
    const ResponseSpec nested(formSpec());
    QCOMPARE(nested.getMainType(), int(Compound));
    QCOMPARE(nested.getCompoundSpec().count(), 4);
}

void TestResponseCompound::defaultAnswers_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mainType");
    QTest::addColumn<QString>("typedGetters"); // yes/no, single, multi, string

    QTest::newRow("yes/no") << 0 << int(YesNo) << "0/0 1/4294967295 2/0 3/";
    QTest::newRow("string") << 1 << int(String) << "0/-1 1/4294967295 2/0 3/";
    QTest::newRow("single") << 2 << int(SingleSelect) << "0/-1 1/0 2/0 3/";
    QTest::newRow("multi") << 3 << int(MultiSelect) << "0/-1 1/4294967295 2/0 3/";
    QTest::newRow("past the end") << 4 << int(None) << "0/-1 1/4294967295 2/0 3/";
    QTest::newRow("negative") << -1 << int(None) << "0/-1 1/4294967295 2/0 3/";
}

void TestResponseCompound::defaultAnswers()
{
    QFETCH(int, index);
    QFETCH(int, mainType);
    QFETCH(QString, typedGetters);
    const ResponseCompound compound(formSpec());
    QCOMPARE(compound.count(), 4);
    QCOMPARE(compound.getMainType(index), mainType);
    QCOMPARE(compound.getResponse(index).getMainType(), mainType);
    QCOMPARE(answers(compound, index), typedGetters);
}

void TestResponseCompound::settersRefuseWrongKind()
{
    ResponseCompound compound(formSpec());
    compound.setYesNoResponse(0, 7);
    compound.setYesNoResponse(1, 1);
    compound.setStringResponse(1, QStringLiteral("answer"));
    compound.setStringResponse(0, QStringLiteral("wrong"));
    compound.setSingleSelectResponse(2, 2);
    compound.setSingleSelectResponse(3, 2);
    compound.setMultiSelectResponse(3, 0x5);
    compound.setMultiSelectResponse(4, 0x5);
    compound.setYesNoResponse(-1, 3);

    QCOMPARE(answers(compound, 0), QStringLiteral("0/7 1/4294967295 2/0 3/"));
    QCOMPARE(answers(compound, 1), QStringLiteral("0/-1 1/4294967295 2/0 3/answer"));
    QCOMPARE(answers(compound, 2), QStringLiteral("0/-1 1/2 2/0 3/"));
    QCOMPARE(answers(compound, 3), QStringLiteral("0/-1 1/4294967295 2/5 3/"));
    QCOMPARE(compound.getSingleSelectResponse(0).value, allBits);
}

void TestResponseCompound::setResponseByMainType()
{
    ResponseCompound compound(formSpec());
    compound.setResponse(2, ResponseSingleSelect{SingleSelect, 1});
    QCOMPARE(compound.getSingleSelectResponse(2).value, 1u);
    compound.setResponse(2, ResponseYN{YesNo, 1});
    QCOMPARE(compound.getMainType(2), int(SingleSelect));
    QCOMPARE(compound.getSingleSelectResponse(2).value, 1u);
    compound.setResponse(2, Response());
    compound.setResponse(4, Response());
    compound.setResponse(9, ResponseYN{YesNo, 1});
    QCOMPARE(compound.count(), 4);
    QCOMPARE(compound.getSingleSelectResponse(2).value, 1u);

    // An answer from another compound of the same form fits.
    ResponseCompound other(formSpec());
    other.setStringResponse(1, QStringLiteral("copied"));
    compound.setResponse(1, other.getResponse(1));
    QCOMPARE(compound.getStringResponse(1).text, QStringLiteral("copied"));
}

void TestResponseCompound::copiesAreIndependent()
{
    ResponseCompound first(formSpec());
    first.setYesNoResponse(0, 1);
    ResponseCompound copy = first;
    copy.setYesNoResponse(0, 2);
    copy.setStringResponse(1, QStringLiteral("only in the copy"));
    QCOMPARE(first.getYesNoResponse(0).value, 1);
    QCOMPARE(first.getStringResponse(1).text, QString());
    QCOMPARE(copy.getYesNoResponse(0).value, 2);

    first = copy;
    const ResponseCompound &same = first;
    first = same;
    QCOMPARE(first.getStringResponse(1).text, QStringLiteral("only in the copy"));
}

void TestResponseCompound::singleValuesCopyDeeply()
{
    ResponseCompound inner(formSpec());
    inner.setMultiSelectResponse(3, 0xf0);
    Response held(inner);
    QCOMPARE(held.getMainType(), int(Compound));
    inner.setMultiSelectResponse(3, 0x0f);

    Response copy(held);
    Response assigned;
    assigned = held;
    held = Response(ResponseYN{YesNo, 1});
    const Response &same = held;
    held = same;
    QCOMPARE(held.getYesNo().value, 1);
    QCOMPARE(copy.getCompound().getMultiSelectResponse(3).value, 0xf0u);
    QCOMPARE(assigned.getCompound().getMultiSelectResponse(3).value, 0xf0u);
    QCOMPARE(copy.getYesNo().value, -1);

    ResponseSpec spec(ResponseSelectSpec{MultiSelect, _EnumResponseSelectSubType::TextOptions, 9});
    ResponseSpec specCopy = spec;
    spec = ResponseSpec();
    QCOMPARE(specCopy.getMultiSelectSpec().optionCount, 9u);
    QCOMPARE(spec.getMainType(), int(None));
}

QTEST_GUILESS_MAIN(TestResponseCompound)
#include "tst_responsecompound.moc"

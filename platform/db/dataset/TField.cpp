/*
 * Reads, converts and checks the values of one dataset column. The field holds no row data itself:
 * reads go to the dataset's current value or straight to its row store, and writes end in
 * TDataSet::SetFieldValue. Typed text passes through TextToValue, which yields the value to store
 * or throws EDatabaseError, and StoredValue does the like for values of other types. Layout
 * changes are reported to the dataset, so the dataset must outlive calls on its fields.
 */
#include "platform/db/dataset/TField.h"

#include "platform/db/core/DbMessages.h"
#include "platform/db/core/EDatabaseError.h"
#include "platform/db/dataset/TDataSet.h"

#include <limits>

namespace {
// Bool and floating-point types are left out, so StoredValue sends them through text and
// NumericValue hands them on unchanged.
bool IsIntegerType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}
} // namespace

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType type, int size)
    : m_dataSet(dataSet), m_fieldName(fieldName), m_type(type), m_size(size)
{
    if (type == TFieldType::ftAutoInc)
        m_readOnly = true;
}

void TField::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    m_dataSet->FieldLayoutChanged();
}

int TField::DisplayWidth() const
{
    // A negative width means none was set. A text field of size 40 then shows 40 characters, while
    // one of size 0 falls through to 10.
    if (m_displayWidth >= 0)
        return m_displayWidth;
    if (m_type == TFieldType::ftWideString && m_size > 0)
        return m_size;
    return 10;
}

void TField::SetDisplayWidth(int width)
{
    // Compares with the effective width, so setting 10 on a numeric field without a width of its
    // own stores nothing and sends no layout notice.
    if (width == DisplayWidth())
        return;
    m_displayWidth = width;
    m_dataSet->FieldLayoutChanged();
}

int TField::Index() const
{
    return m_dataSet->FieldIndex(this);
}

void TField::SetIndex(int index)
{
    m_dataSet->MoveField(this, index);
}

QVariant TField::Value() const
{
    return m_dataSet->CurrentValue(this);
}

QVariant TField::NullValue() const
{
    return IsNumeric() ? QVariant(QMetaType::fromType<int>()) : QVariant(QMetaType::fromType<QString>());
}

QString TField::AsString() const
{
    // While browsing, straight from the stored row without a QVariant between: the bound
    // controls read every shown field on each move.
    const TDataSet &dataSet = *m_dataSet;
    // RecNo counts from 1 and RecordAt from 0, so the first row is RecordAt(0). An edited row must
    // not take this path, because its pending values are not in the store.
    if (m_storeColumn >= 0 && dataSet.Active() && !dataSet.IsEditing() && dataSet.RecNo() > 0) {
        const TRowStore &store = dataSet.Store();
        const TRowStore::Record record = dataSet.RecordAt(dataSet.RecNo() - 1);
        if (store.Kind(m_storeColumn) == TRowStore::ColumnKind::Integer) {
            // When the record holds no integer here, or its text is empty, control falls out of
            // the branch to the slower Value() path.
            if (store.IsInteger(record, m_storeColumn))
                return QString::number(store.IntegerValue(record, m_storeColumn));
        } else if (const std::string_view text = store.TextBytes(record, m_storeColumn); !text.empty()) {
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
    }
    return ValueToText(Value());
}

int TField::AsInteger() const
{
    return Value().toInt();
}

qint64 TField::AsLargeInt() const
{
    return Value().toLongLong();
}

QString TField::ValueToText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    return value.toString();
}

bool TField::IsValidChar(QChar c) const
{
    // Judges a character without its position, so "1-" can be typed and is refused only by
    // TextToValue. The limit of 128 shuts out digits of other scripts, which isDigit accepts.
    if (IsNumeric())
        return c.isDigit() && c.unicode() < 128 ? true : (c == u'+' || c == u'-');
    return true;
}

QVariant TField::TextToValue(const QString &text) const
{
    if (!IsNumeric()) {
        if (text.isEmpty())
            return QVariant(QMetaType::fromType<QString>());
        // A size of 0 means no length limit.
        if (m_size > 0 && TextLength(text) > m_size)
            throw EDatabaseError(DbMessages::ValueTooLong().arg(m_fieldName).arg(m_size));
        // PostgreSQL refuses it, and drivers that pass text as C strings would cut the rest off.
        if (text.contains(QChar(0)))
            throw EDatabaseError(DbMessages::NulCharacter().arg(m_fieldName));
        return text;
    }
    if (text.isEmpty())
        return QVariant(QMetaType::fromType<int>());
    // Digits with at most one leading sign, within the signed 32-bit range.
    bool ok = true;
    // Each character is checked first because toLongLong tolerates surrounding spaces: "-12"
    // passes, while "-", "1-2" and " 5" are refused.
    for (int i = 0; i < text.size() && ok; ++i) {
        const QChar c = text[i];
        if (c == u'+' || c == u'-')
            ok = i == 0 && text.size() > 1;
        else
            ok = c.unicode() >= '0' && c.unicode() <= '9';
    }
    qlonglong value = 0;
    // The conversion clears ok when the digits overflow 64 bits, so an overlong number ends in the
    // same error as malformed text.
    if (ok)
        value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw EDatabaseError(DbMessages::InvalidIntValue().arg(text, m_fieldName));
    if (value < m_minimum || value > m_maximum)
        throw EDatabaseError(DbMessages::ValueOutOfRange().arg(text, m_fieldName).arg(m_minimum).arg(m_maximum));
    return QVariant(int(value));
}

int TField::TextLength(const QString &text) const
{
    return int(m_sizeInUtf16 ? text.size() : text.toUcs4().size());
}

void TField::SetRange(qint64 minimum, qint64 maximum)
{
    // Narrows the limits to 32 bits: 0 to 255 stays as it is, while the full 64-bit range becomes
    // -2147483648 to 2147483647.
    m_minimum = std::max<qint64>(minimum, std::numeric_limits<int>::min());
    m_maximum = std::min<qint64>(maximum, std::numeric_limits<int>::max());
}

QVariant TField::StoredValue(const QVariant &value) const
{
    if (value.isNull())
        return NullValue();
    if (value.metaType().id() == QMetaType::QString || !IsNumeric())
        return TextToValue(value.toString());
    // Integers skip the range set by SetRange, so a 64-bit key can be stored although the same
    // digits typed as text would be refused.
    if (IsIntegerType(value.metaType()))
        return IntegerValue(value.toLongLong());
    // Other types become a whole number and are then checked as text: true turns into "1" and is
    // held as the int 1.
    return TextToValue(QString::number(value.toLongLong()));
}

QVariant TField::IntegerValue(qint64 value)
{
    // 2147483647 is held as an int, 2147483648 as a 64-bit integer.
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return QVariant(int(value));
    return QVariant(qlonglong(value));
}

QVariant TField::NumericValue(const QVariant &value)
{
    if (value.isNull())
        return QVariant(QMetaType::fromType<int>());
    return IsIntegerType(value.metaType()) ? IntegerValue(value.toLongLong()) : value;
}

void TField::SetAsString(const QString &text)
{
    SetValue(TextToValue(text));
}

void TField::SetValue(const QVariant &value)
{
    m_dataSet->SetFieldValue(this, value);
}

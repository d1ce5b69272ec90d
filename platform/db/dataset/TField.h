#pragma once

#include "platform/db/core/TFieldType.h"

#include <QString>
#include <QVariant>

#include <limits>

class TDataSet;

// One field of a dataset: a column of its rows, read and written through the dataset's current
// row. Order (Index), visibility and display width belong to the dataset, so every grid on the
// dataset sees a change.
class TField
{
public:
    TField(TDataSet *dataSet, const QString &fieldName, TFieldType type, int size);

    TDataSet *DataSet() const { return m_dataSet; }
    const QString &FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    bool IsNumeric() const { return m_type == TFieldType::ftInteger || m_type == TFieldType::ftAutoInc; }
    // NULL of this field's kind (an int or a string that is null).
    QVariant NullValue() const;

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // How the length of a text counts against Size: in characters, or in UTF-16 code units
    // where the column counts so (SQL Server: an emoji takes two).
    void SetSizeInUtf16(bool utf16) { m_sizeInUtf16 = utf16; }
    int TextLength(const QString &text) const;
    // The integers the column holds; a typed value is held to these and to the 32-bit range.
    void SetRange(qint64 minimum, qint64 maximum);
    // Characters: the size for text fields, 10 for numbers, unless set.
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    // Position in the dataset's field order.
    int Index() const;
    void SetIndex(int index);

    // The current row's value (the edit buffer while editing or inserting).
    QVariant Value() const;
    bool IsNull() const { return Value().isNull(); }
    QString AsString() const;
    // The value as a 32-bit integer, for callers that hold one; AsLargeInt gives all 64 bits.
    int AsInteger() const;
    qint64 AsLargeInt() const;

    // Writing needs the dataset in edit or insert mode; integer text is checked
    // ("'%s' is not a valid integer value for field '%s'"), empty text stores NULL.
    void SetValue(const QVariant &value);
    void SetAsString(const QString &text);
    void SetAsInteger(int value) { SetValue(value); }
    void Clear() { SetValue(QVariant()); }

    // Whether a typed character can be part of this field's text.
    bool IsValidChar(QChar c) const;
    // Converts text to the value stored for this field; throws EDatabaseError when it does not fit.
    QVariant TextToValue(const QString &text) const;
    // What is held for a value written into this field: NULL of its kind, an integer the program
    // hands to a numeric field as it is (64 bits), anything else as text through TextToValue (a
    // number written into a text field is held as its text).
    QVariant StoredValue(const QVariant &value) const;
    // An integer as datasets hold it: an int when it fits in 32 bits, else a 64-bit integer.
    static QVariant IntegerValue(qint64 value);
    // A value of a numeric field read from the database: integers as IntegerValue holds them,
    // anything else another program stored there (a real, text, a blob) as it came.
    static QVariant NumericValue(const QVariant &value);
    // The text shown for a stored value.
    static QString ValueToText(const QVariant &value);

    // Column of the dataset's row store that holds this field.
    int StoreColumn() const { return m_storeColumn; }
    void SetStoreColumn(int column) { m_storeColumn = column; }

private:
    TDataSet *m_dataSet;
    QString m_fieldName;
    TFieldType m_type;
    int m_size;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_sizeInUtf16 = false;
    qint64 m_minimum = std::numeric_limits<int>::min();
    qint64 m_maximum = std::numeric_limits<int>::max();
    int m_displayWidth = -1;
    int m_storeColumn = -1;
};

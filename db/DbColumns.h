#pragma once

#include "platform/core/CodePage.h"
#include "records/DecodeRecords.h"
#include "records/FieldTable.h"
#include "records/GroupRecords.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"

#include <QVariant>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The parameter tables of the SQL back end, one column table per record kind:
// each column names the record field it holds (by its name in the record's field
// table) and how the value is converted. The statements, the binding, the reading
// of a row and the schema are all driven by these tables.

namespace nb {

enum class TSqlEngine { SQLite, PostgreSQL };

enum class TColumnKind {
    Name,            // a key name, upper case
    Text,            // an empty text is NULL
    TextKeepEmpty,   // an empty text stays empty
    YesNo,           // "Y" or "N"; only "Y" reads as true
    Integer,         // whole numbers and enumeration ordinals
    Real,            // floating point
    RealReadWhole,   // written as a real, read back as a whole number (integer fields)
    DateTime,        // epoch seconds as a date-time
    TimeOfDay,       // seconds as a time of day
    Hours,           // seconds as a real number of hours
    StationTemplate, // "STATION:T" as T
    SensorTemplate,  // "SENSOR:T:S" as T
    DecodeTemplate,  // the second part of "KIND:T:...", "" when empty
    AlertTypeName,   // the ordinal as its upper-case name
    GroupNumber,     // a poll group's name; read into its name and number
    RealAsText,      // a real number held in a text column: 0 when the text is no number
};

enum TColumnFlag : unsigned {
    kColumnKey = 1u << 0,        // part of the row's key: not set by the UPDATE
    kColumnNotWritten = 1u << 1, // read, never inserted or updated
    kColumnSchemaOnly = 1u << 2, // in the table, never read or written
    kColumnNotRead = 1u << 3,    // written, never read
    kColumnPlainName = 1u << 4,  // written as it stands where a dialect would quote it
};

template <class R> struct TColumn {
    std::string_view Name;
    std::string_view Field; // the record field; empty for a column without one
    TColumnKind Kind;
    unsigned Flags = 0;
    std::string_view Parameter = {}; // the statements' name for it, when not Name
    std::string_view Argument = {};  // the stored procedures' name for it, when not Name

    std::string_view ParameterName() const { return Parameter.empty() ? Name : Parameter; }
    std::string_view ArgumentName() const { return Argument.empty() ? Name : Argument; }
    bool Written() const { return !(Flags & (kColumnNotWritten | kColumnSchemaOnly)); }
    bool Read() const { return !(Flags & (kColumnNotRead | kColumnSchemaOnly)); }
};

template <class R> struct TTable {
    std::string_view Name;
    std::vector<TColumn<R>> Columns;
    std::span<const TFieldDef<R>> Fields;
    std::string_view Where; // the UPDATE's condition
    // Each column's record field (null for a column without one), found once when
    // the table is made rather than on every row.
    std::vector<const TFieldDef<R>*> ColumnFields;
    // The database's stored procedure that writes a row (inserting or updating as
    // it decides), with the written columns as its arguments; empty: the rows are
    // written by INSERT and, for a key that exists, UPDATE.
    std::string_view Procedure = {};
};

const TTable<TStationSetup>& StationTable();
const TTable<TSensorSetup>& SensorTable();
const TTable<TSensorDecodeSetup>& SensorDecodeTable();
const TTable<TPollGroupSetup>& PollGroupTable();

// An identifier as the engine needs it written: the ones a dialect reserves
// (INTERVAL) are quoted.
std::string SqlIdentifier(TSqlEngine engine, std::string_view name);

// A column's name in a statement: quoted where the engine needs it, unless the
// column says otherwise.
template <class R> std::string ColumnIdentifier(TSqlEngine engine, const TColumn<R>& column) {
    return column.Flags & kColumnPlainName ? std::string(column.Name)
                                           : SqlIdentifier(engine, column.Name);
}

template <class R> std::string InsertStatement(TSqlEngine engine, const TTable<R>& table) {
    std::string columns, values;
    for (const TColumn<R>& column : table.Columns) {
        if (!column.Written())
            continue;
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += ColumnIdentifier(engine, column);
        values += ":" + std::string(column.ParameterName());
    }
    return "INSERT INTO " + std::string(table.Name) + " (" + columns + ") VALUES (" + values + ")";
}

template <class R> std::string UpdateStatement(TSqlEngine engine, const TTable<R>& table) {
    std::string sets;
    for (const TColumn<R>& column : table.Columns) {
        if (!column.Written() || (column.Flags & kColumnKey))
            continue;
        if (!sets.empty())
            sets += ", ";
        sets += ColumnIdentifier(engine, column) + " = :" + std::string(column.ParameterName());
    }
    return "UPDATE " + std::string(table.Name) + " SET " + sets + " WHERE " +
           std::string(table.Where);
}

// The CREATE TABLE statement of the table, with its key.
template <class R> std::string CreateStatement(TSqlEngine engine, const TTable<R>& table);

// Statement parameters by name; the names match the statement's ignoring case.
using TSqlParams = std::vector<std::pair<std::string, QVariant>>;

// The conversions of single values.
QVariant SqlText(std::string_view bytes, bool nullWhenEmpty = true);
std::string TextFromSql(const QVariant& value);
QVariant SqlYesNo(bool value);
bool YesFromSql(const QVariant& value);
QVariant SqlDateTime(TEpochSeconds value);
TEpochSeconds EpochSecondsFromSql(const QVariant& value);
QVariant SqlTimeOfDay(std::int32_t seconds);
std::int32_t SecondsFromSqlTime(const QVariant& value);
// The second colon-separated part of a template name ("KIND:T:..." gives "T").
std::string TemplatePart(std::string_view templateName);

namespace dbdetail {

template <class R> const TFieldDef<R>* FindField(const TTable<R>& table, std::string_view name) {
    if (name.empty())
        return nullptr;
    for (const TFieldDef<R>& field : table.Fields)
        if (field.Name == name)
            return &field;
    return nullptr;
}

template <class R> double FieldNumber(const R& record, const TFieldDef<R>& field) {
    return std::visit(
        [&](auto member) -> double {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                return 0;
            else
                return static_cast<double>(record.*member);
        },
        field.Member);
}

template <class R> std::string FieldString(const R& record, const TFieldDef<R>& field) {
    return std::visit(
        [&](auto member) -> std::string {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                return record.*member;
            else
                return FieldText(record, field);
        },
        field.Member);
}

template <class R> void SetFieldString(R& record, const TFieldDef<R>& field, std::string value) {
    std::visit(
        [&](auto member) {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                record.*member = std::move(value);
        },
        field.Member);
}

template <class R> void SetFieldReal(R& record, const TFieldDef<R>& field, double value) {
    std::visit(
        [&](auto member) {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, float>)
                record.*member = static_cast<float>(value);
            else if constexpr (!std::is_same_v<T, std::string>)
                record.*member = static_cast<T>(std::trunc(value));
        },
        field.Member);
}

// Whether a column's value is written from the field's text (else from its number).
bool TakesText(TColumnKind kind);
QVariant ParameterValue(TColumnKind kind, double number, const std::string& text);
// Sets number or text from a column's value; true when the value is text.
bool ColumnValue(TColumnKind kind, const QVariant& value, double& number, std::string& text);
// Why the text of field, not text in the setup's code page from byte at on, is not
// written: the database would store other characters than the setup holds.
std::string UnstorableText(std::string_view field, std::string_view text, std::size_t at);

} // namespace dbdetail

// What a variant of a table changes in one column: its kind, and flags added.
struct TColumnChange {
    std::string_view Name;
    std::optional<TColumnKind> Kind;
    unsigned AddFlags = 0;
};

// A table of another name with the columns of base, changed as listed, and extra
// columns after them.
template <class R>
TTable<R> VariantTable(const TTable<R>& base, std::string_view name,
                       std::span<const TColumnChange> changes,
                       std::initializer_list<TColumn<R>> extra = {}) {
    TTable<R> table{name, base.Columns, base.Fields, base.Where, base.ColumnFields, base.Procedure};
    for (const TColumnChange& change : changes)
        for (TColumn<R>& column : table.Columns)
            if (column.Name == change.Name) {
                column.Kind = change.Kind.value_or(column.Kind);
                column.Flags |= change.AddFlags;
            }
    for (const TColumn<R>& column : extra) {
        table.Columns.push_back(column);
        table.ColumnFields.push_back(dbdetail::FindField(table, column.Field));
    }
    return table;
}

template <class R>
TTable<R> VariantTable(const TTable<R>& base, std::string_view name,
                       std::initializer_list<TColumnChange> changes,
                       std::initializer_list<TColumn<R>> extra = {}) {
    return VariantTable(base, name, std::span(changes.begin(), changes.size()), extra);
}

// The table with its rows written by the stored procedure.
template <class R> TTable<R> WrittenBy(TTable<R> table, std::string_view procedure) {
    table.Procedure = procedure;
    return table;
}

// The call of a stored procedure with the table's written columns as named
// arguments, "SELECT PROCEDURE(IN_COLUMN => :PARAMETER, ...)": each argument is
// named by prefix and the column's argument name. A prefix written the way other
// engines mark parameters ("@IN_") loses its '@': PostgreSQL names arguments
// without a marker, so "@IN_STATION_ID" is the argument IN_STATION_ID.
template <class R>
std::string ProcedureCall(std::string_view procedure, std::string_view prefix,
                          const TTable<R>& table) {
    if (!prefix.empty() && prefix.front() == '@')
        prefix.remove_prefix(1);
    std::string arguments;
    for (const TColumn<R>& column : table.Columns) {
        if (!column.Written())
            continue;
        if (!arguments.empty())
            arguments += ", ";
        arguments += std::string(prefix) + std::string(column.ArgumentName()) +
                     " => :" + std::string(column.ParameterName());
    }
    return "SELECT " + std::string(procedure) + "(" + arguments + ")";
}

// Every written column's parameter from record. nameOverride replaces the value
// of the named key column (the sensor a decode entry is written for). A text the
// database would not store as it is (bytes that are not text in the setup's code
// page) is said in unstorable, with its field, the first one only.
template <class R>
TSqlParams RecordParams(const TTable<R>& table, const R& record,
                        std::pair<std::string_view, std::string_view> nameOverride = {},
                        std::string* unstorable = nullptr) {
    TSqlParams params;
    params.reserve(table.Columns.size());
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const TColumn<R>& column = table.Columns[i];
        if (!column.Written())
            continue;
        const TFieldDef<R>* field = table.ColumnFields[i];
        std::string text = field && dbdetail::TakesText(column.Kind)
                               ? dbdetail::FieldString(record, *field)
                               : std::string();
        if (!nameOverride.first.empty() && column.Name == nameOverride.first)
            text.assign(nameOverride.second);
        if (std::size_t at = 0; unstorable && unstorable->empty() && !IsStoreText(text, &at))
            *unstorable = dbdetail::UnstorableText(field ? field->Name : column.Name, text, at);
        const double number = field ? dbdetail::FieldNumber(record, *field) : 0;
        params.emplace_back(std::string(column.ParameterName()),
                            dbdetail::ParameterValue(column.Kind, number, text));
    }
    return params;
}

// Where each of a table's columns is in the rows of a query (-1: not there),
// looked up by name (any case) once for all the rows of a statement.
template <class R, class Row>
std::vector<int> ColumnPositions(const TTable<R>& table, const Row& row) {
    const auto record = row.record();
    std::vector<int> positions;
    positions.reserve(table.Columns.size());
    for (const TColumn<R>& column : table.Columns)
        positions.push_back(record.indexOf(QString::fromLatin1(column.Name)));
    return positions;
}

// Fills record from a row whose columns are at positions (ColumnPositions): a
// NULL or a missing column gives an empty text, 0 or false; fields without a
// column keep their values.
template <class R, class Row>
void RecordFromRow(const TTable<R>& table, const Row& row, const std::vector<int>& positions,
                   R& record) {
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const TColumn<R>& column = table.Columns[i];
        const TFieldDef<R>* field = table.ColumnFields[i];
        if (!field || !column.Read())
            continue;
        double number = 0;
        std::string text;
        const bool isText = dbdetail::ColumnValue(
            column.Kind, positions[i] < 0 ? QVariant() : row.value(positions[i]), number, text);
        switch (column.Kind) {
        case TColumnKind::AlertTypeName:
            dbdetail::SetFieldReal(record, *field,
                                   std::max(0, EnumFromText(TEnumKind::AlertType, text)));
            break;
        case TColumnKind::SensorTemplate:
            if (!text.empty())
                if (const TFieldDef<R>* sensor = dbdetail::FindField(table, "Sensor"))
                    text = "SENSOR:" + text + ":" + dbdetail::FieldString(record, *sensor);
            dbdetail::SetFieldString(record, *field, std::move(text));
            break;
        case TColumnKind::GroupNumber:
            if (const TFieldDef<R>* numberField = dbdetail::FindField(table, "Number"))
                dbdetail::SetFieldReal(record, *numberField, IntFromText(text, 0));
            dbdetail::SetFieldString(record, *field, std::move(text));
            break;
        default:
            if (isText)
                dbdetail::SetFieldString(record, *field, std::move(text));
            else
                dbdetail::SetFieldReal(record, *field, number);
            break;
        }
    }
}

// The names of the columns whose record fields cannot be found (a test keeps the
// tables and the records in step).
template <class R> std::vector<std::string> UnresolvedColumns(const TTable<R>& table) {
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < table.Columns.size(); ++i)
        if (!table.Columns[i].Field.empty() && !table.ColumnFields[i])
            missing.emplace_back(table.Columns[i].Name);
    return missing;
}

} // namespace nb

#pragma once

#include "platform/core/TextCase.h"
#include "store/FormatCodes.h"

#include <initializer_list>

// Inside the formatter and the scanner: the scanning state and one small
// function per conversion code, which the table in FormatCodes.cpp lists.

namespace nb {

// A line break ends the list fields of the scanner.
inline bool IsLineStop(char c) {
    return c == '\r' || c == '\n';
}
// Literal format characters match the input ignoring ASCII case.
inline bool SameCharNoCase(char a, char b) {
    return UpperAscii(static_cast<unsigned char>(a)) == UpperAscii(static_cast<unsigned char>(b));
}

// One scan of Text from Pos under Format, storing into Targets.
class TScanState {
public:
    TScanState(std::string_view text, std::size_t pos, std::string_view format,
               TScanTargets targets)
        : Text(text), Pos(pos), Format(format), Targets(targets) {}

    // Runs the whole format; true when every field read in required mode succeeded.
    bool Run();

    const TScanTarget* NextTarget() {
        return fTargetIndex < Targets.size() ? &Targets[fTargetIndex++] : nullptr;
    }
    template <class F> void Store(F&& store) {
        if (const TScanTarget* t = NextTarget())
            store(*t);
    }
    // A failed field still uses up its target.
    bool SkipTarget() {
        NextTarget();
        return false;
    }
    // The format character after the code, consumed from the format; '\0' when the
    // format ends there or a new field follows.
    char TakeNextFormatChar();
    // Reads the parts of a date or interval form (each an integer field) within
    // limit, in the order the form names them.
    bool ReadSubForm(std::string_view form, std::size_t limit, std::initializer_list<int*> parts);

    std::string_view Text;
    std::size_t Pos;
    std::string_view Format;
    std::size_t FormatPos = 0;
    TScanTargets Targets;
    // In required mode ('[' switches it off, ']' on) a failed field fails the scan.
    bool Required = true;

private:
    void Fail() {
        if (Required)
            fResult = false;
    }

    std::size_t fTargetIndex = 0;
    bool fResult = true;
};

// The writers (FieldWriters.cpp).
void WriteText(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
               std::size_t contentStart);
void WriteFixedText(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                    std::size_t contentStart);
void WriteCharacter(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                    std::size_t contentStart);
void WriteInteger(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                  std::size_t contentStart);
void WriteYesNo(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                std::size_t contentStart);
void WriteQuoted(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                 std::size_t contentStart);
void WriteDate(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
               std::size_t contentStart);
void WriteDateTime(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                   std::size_t contentStart);
void WriteInterval(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                   std::size_t contentStart);
void WriteReal(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
               std::size_t contentStart);
void WriteThousandths(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                      std::size_t contentStart);
void WriteLineBreak(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                    std::size_t contentStart);
void WriteHardSpace(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                    std::size_t contentStart);

// The readers (FieldReaders.cpp).
bool ReadToComma(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadToNextFormatChar(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadQuoted(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool SkipPastNextFormatChar(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadEnclosedValue(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadCharacter(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadYesNo(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadInteger(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadWord(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadListNumber(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadReal(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadDate(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadDateTime(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadInterval(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool ReadLineBreak(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool SkipBlanks(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool OptionalOn(TScanState& scan, const TFieldSpec& field, std::size_t limit);
bool RequiredOn(TScanState& scan, const TFieldSpec& field, std::size_t limit);

} // namespace nb

#pragma once

class Document;

// The span of one output of evaluated variable text (a job, a frame, a
// print): on entry the CSV merge table is read again (a moved table is
// looked for beside the document), evaluation is switched on and every text
// and barcode with variable text is rebuilt with the current values; on exit
// evaluation is switched back off and they are rebuilt again, so that the
// design shows its templates.
class VariableTextOutput
{
public:
    explicit VariableTextOutput(Document* document);
    ~VariableTextOutput();
    VariableTextOutput(const VariableTextOutput&) = delete;
    VariableTextOutput& operator=(const VariableTextOutput&) = delete;

    // What reading the table gave (VariableTextSettings::LoadResult).
    int TableResult() const { return tableResult; }

private:
    Document* document;
    int tableResult = 0;
};

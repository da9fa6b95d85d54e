#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <memory>
#include <vector>

// A value of a PDF file as the reader keeps it. The tags are those the
// lookups compare against; "null" is not an object (a null pointer).
class PDFObject
{
public:
    enum Tag : int { Bool = 0, Int = 1, Real = 2, String = 3, Name = 4, Array = 5, Dictionary = 6, Stream = 7,
                     Reference = 9 };
    explicit PDFObject(int t) : tag(t) {}
    virtual ~PDFObject() = default;
    PDFObject(const PDFObject&) = delete;
    PDFObject& operator=(const PDFObject&) = delete;

    // Integer or real as a number; 0 for any other kind.
    double NumberValue() const;

    int tag;
};

class PDFObject_Bool : public PDFObject
{
public:
    explicit PDFObject_Bool(bool v) : PDFObject(Bool), value(v) {}
    bool value;
};

class PDFObject_Int : public PDFObject
{
public:
    explicit PDFObject_Int(qint32 v) : PDFObject(Int), value(v) {}
    qint32 value;
};

class PDFObject_Real : public PDFObject
{
public:
    explicit PDFObject_Real(float v) : PDFObject(Real), value(v) {}
    float value;
};

class PDFObject_String : public PDFObject
{
public:
    explicit PDFObject_String(QByteArray b) : PDFObject(String), bytes(std::move(b)) {}
    QByteArray bytes;
};

class PDFObject_Name : public PDFObject
{
public:
    explicit PDFObject_Name(QByteArray b) : PDFObject(Name), bytes(std::move(b)) {}
    QByteArray bytes;
};

class PDFObject_Array : public PDFObject
{
public:
    PDFObject_Array() : PDFObject(Array) {}
    std::vector<std::unique_ptr<PDFObject>> elements; // null elements allowed
};

class PDFObject_Dictionary : public PDFObject
{
public:
    PDFObject_Dictionary() : PDFObject(Dictionary) {}
    // True when the key holds a name of exactly these bytes.
    bool HasName(const QByteArray& key, const QByteArray& value) const;
    // The direct entry (no reference resolved); null when absent.
    PDFObject* Get(const QByteArray& key) const;
    std::map<QByteArray, std::unique_ptr<PDFObject>> entries;
};

class PDFObject_Stream : public PDFObject
{
public:
    PDFObject_Stream() : PDFObject(Stream) {}
    std::unique_ptr<PDFObject_Dictionary> dictionary;
    QByteArray data;
    bool decoded = false;
};

class PDFObject_Reference : public PDFObject
{
public:
    PDFObject_Reference(int n, int g) : PDFObject(Reference), objectNumber(n), generation(g) {}
    int objectNumber;
    int generation;
};

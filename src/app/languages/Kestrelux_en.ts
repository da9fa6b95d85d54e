<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The interface is written in English: this file only makes "English" a
     choice of the Language menu, so that a user can go back to it. -->
<TS version="2.1" language="en">
<context>
    <name>MainWindow</name>
    <message>
        <source>Kestrelux</source>
        <translation>Kestrelux</translation>
    </message>
</context>
</TS>

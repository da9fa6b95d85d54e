<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Layer</source>
        <comment>cut layer</comment>
        <translation>Ebene</translation>
    </message>
    <message>
        <source>Air</source>
        <comment>air assist?</comment>
        <translation>Luft</translation>
    </message>
    <message>
        <source>XPos</source>
        <translation>X-Pos</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Ctrl+Shift+N</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+Shift+O</translation>
    </message>
    <message>
        <source>&amp;Recent Projects</source>
        <comment>recent project files menu item name</comment>
        <translation>&amp;Letzte Projekte</translation>
    </message>
</context>
<context>
    <name>Status Bar</name>
    <message>
        <source>Move</source>
        <translation>Bewegen</translation>
    </message>
</context>
</TS>

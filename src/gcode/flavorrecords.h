#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>

// The default block texts of one flavour as read, or after inheritance.
struct DefaultBlockSet {
    int32_t inherits = 0;             // flavour id
    QMap<QString, QString> blocks;    // block name to text
};

// The settings of one flavour as read, or after inheritance.
struct ProfileConfig {
    int32_t inherits = 0;             // flavour id
    QMap<QString, QVariant> config;   // setting name to its JSON value
};

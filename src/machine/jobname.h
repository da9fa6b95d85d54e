#pragma once

#include <QByteArray>

// The next name of a job sent to a controller's memory: the last run of
// decimal digits counted up by one, keeping its width with leading zeros.
// A count that outgrows the run widens it ("a99" gives "a100"), so that a
// stored job is never overwritten by a name it had before. A name without
// digits comes back unchanged.
QByteArray IncrementNumberInName(const QByteArray& name);

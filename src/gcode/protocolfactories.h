#pragma once

// Hands the factory of every protocol class built into the program to its
// device type in the protocol registry. Types whose class does not exist keep
// a null factory and create no protocol. Called once at start-up before any
// device is selected; later calls change nothing.
void RegisterProtocolFactories();

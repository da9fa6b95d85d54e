/*
 * Declares the libftdi implementation of the port, holding its context and device list as pointers
 * to forward-declared types so that users need no libftdi header.
 */
#pragma once

#include "connections/ftdiport.h"

struct ftdi_context;
struct ftdi_device_list;

// FtdiPort on libftdi1, which detaches the kernel's serial driver itself.
class LibFtdiPort : public FtdiPort
{
public:
    LibFtdiPort();
    ~LibFtdiPort() override;

    int ListDevices(std::vector<Device>& out) override;
    bool Open(int index) override;
    bool IsOpen() const override { return open; }
    void Close() override;
    int Write(const char* data, int length) override;
    int ReadAvailable(char* data, int max) override;

private:
    void FreeList();

    ftdi_context* context = nullptr;
    // Kept between calls, because Open counts its index along it.
    ftdi_device_list* list = nullptr;
    bool open = false;
};

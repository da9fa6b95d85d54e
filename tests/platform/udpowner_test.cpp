/*
 * Exercises the lookup of the user id that owns a local UDP port, first on hand-written text in
 * the layout of /proc/net/udp, then on a real socket of the test process.
 */
#include "platform/udpowner.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(UdpPortOwner, ReadsTheOwnerOfALoopbackPortFromTheTable)
{
    const QByteArray table =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer "
        "drops\n"
        "  101: 0100007F:4D80 00000000:0000 07 00000000:00000000 00:00000000 00000000  1001        0 12345 2 "
        "0000000000000000 0\n"
        "  102: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 12346 2 "
        "0000000000000000 0\n"
        "garbage line\n";
    // Ports in the table are hex: 4D80 is 4*4096 + 13*256 + 8*16 = 19840, and 0035 is 53.
    EXPECT_EQ(UdpPortOwnerUidFromTable(table, 19840), std::optional<uint>(1001));
    // Uid 0 is a real answer and must stay distinct from nullopt, which means no owner.
    EXPECT_EQ(UdpPortOwnerUidFromTable(table, 53), std::optional<uint>(0));
    EXPECT_EQ(UdpPortOwnerUidFromTable(table, 1), std::nullopt);
    EXPECT_EQ(UdpPortOwnerUidFromTable(QByteArray(), 1), std::nullopt);

    // One port bound by two users (both with SO_REUSEADDR): either could
    // have sent, so neither is the owner. Two sockets of one user are.
    const QByteArray shared = QByteArray(table) +
        "  103: 00000000:4D80 00000000:0000 07 00000000:00000000 00:00000000 00000000  1002        0 12347 2 "
        "0000000000000000 0\n"
        "  104: 00000000:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 12348 2 "
        "0000000000000000 0\n";
    // Row 103 is bound to all addresses rather than loopback, yet still counts for the port: 1001
    // and 1002 clash.
    EXPECT_EQ(UdpPortOwnerUidFromTable(shared, 19840), std::nullopt);
    EXPECT_EQ(UdpPortOwnerUidFromTable(shared, 53), std::optional<uint>(0));
}

TEST(UdpPortOwner, FindsThisProcessAsTheOwnerOfItsSocket)
{
    QUdpSocket socket;
    // Port 0 lets the kernel pick a free one; the socket must stay open until the lookup is done.
    ASSERT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    EXPECT_EQ(UdpPortOwnerUid(socket.localPort()), std::optional<uint>(uint(getuid())));
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher/update_server_connection.h"

namespace vellumark::update {

// The connection must be in no queue yet: its links are overwritten here, and old neighbours would
// go on pointing at it.
void ConnectionQueue::PushNewest(Connection& connection) {
    connection.older = newest_;
    connection.newer = nullptr;
    if (newest_ != nullptr) {
        newest_->newer = &connection;
    } else {
        oldest_ = &connection;
    }
    newest_ = &connection;
    connection.queued = true;
}

// Does nothing for a connection that is not queued. Otherwise it must be called on the queue that
// holds it, since at either end it is this queue's own pointer that moves.
void ConnectionQueue::Remove(Connection& connection) {
    if (!connection.queued) return;
    if (connection.older != nullptr) {
        connection.older->newer = connection.newer;
    } else {
        oldest_ = connection.newer;
    }
    if (connection.newer != nullptr) {
        connection.newer->older = connection.older;
    } else {
        newest_ = connection.older;
    }
    connection.older = connection.newer = nullptr;
    connection.queued = false;
}

}  // namespace vellumark::update

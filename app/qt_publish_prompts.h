// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/publish_prompts.h"

class QWidget;

namespace vellumark {

// The publish dialog's questions as message boxes over `owner`. Every box opens on its safe
// answer: Cancel, Close or No.
class QtPublishPrompts final : public PublishPrompts {
public:
    explicit QtPublishPrompts(QWidget* owner) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }

    bool TrustNewServer(const std::string& host, const website::ServerIdentity& identity) override;
    bool RemoveChangedKey(const std::string& host, const website::ServerIdentity& identity,
                          bool removable) override;
    bool AcceptPlainFtp() override;

private:
    QWidget* owner_;
};

}  // namespace vellumark

#pragma once

#include "galvo/markingcardapi.h"

#include <memory>
#include <mutex>

// Passes every call on to the card while holding one mutex: the user
// interface and the job worker both talk to the card, and the vendor's
// library does not promise to take two callers at once.
class SerializedMarkingCard : public MarkingCardApi
{
public:
    explicit SerializedMarkingCard(std::shared_ptr<MarkingCardApi> card)
        : inner(std::move(card))
    {
    }

#define KX_SERIALIZE_ENTRY(name, params, args)                                                          \
    int name params override                                                                            \
    {                                                                                                   \
        std::lock_guard<std::mutex> lock(mutex);                                                        \
        return inner->name args;                                                                        \
    }
    KX_MARKING_CARD_ENTRIES(KX_SERIALIZE_ENTRY)
#undef KX_SERIALIZE_ENTRY

private:
    std::shared_ptr<MarkingCardApi> inner;
    std::mutex mutex;
};

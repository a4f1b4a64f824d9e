/*
 * Stores the callable in its Proc base and the description beside it.
 */
#include "lib/described_callable.h"

DescribedCallable::DescribedCallable(std::string description, Function function)
    : Proc(std::move(function)), description_(std::move(description)) {}

// A library's table of functions stood in for: the test sets the entries it replaces, and the
// table is put back as it was when the object goes, however the test ends (a failed ASSERT
// returns early).
#pragma once

template <class Table>
class StandIn
{
public:
    explicit StandIn(Table& table) : table_(table), real_(table) {}
    ~StandIn() { table_ = real_; }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    Table& table_;
    const Table real_;
};

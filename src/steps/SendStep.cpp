#include "steps/SendStep.h"

#include "wrapper/SPIRITLib_TLB.h"

#include <type_traits>
#include <utility>

namespace {

template <typename P>
constexpr bool isText = std::is_same_v<std::remove_cvref_t<P>, QString>;

// Which of the step's numbers parameter `i` takes: the numbers go in turn to the
// parameters that are not the motor list.
template <typename... P>
constexpr std::size_t numberIndex(std::size_t i)
{
    constexpr bool text[] = {isText<P>..., false};
    std::size_t k = 0;
    for (std::size_t j = 0; j < i; ++j)
        k += text[j] ? 0 : 1;
    return k;
}

template <typename P, std::size_t K>
auto argument(const programs::Step& st, const QString& motors)
{
    if constexpr (isText<P>)
        return motors;
    else
        return st.n[K];
}

template <typename R, typename... P, std::size_t... I>
void callWith(TSpirit& s, R (TSpirit::*method)(P...), const programs::Step& st, std::index_sequence<I...>)
{
    const QString motors = st.motors ? QString::fromLatin1(st.motors) : QString();
    (s.*method)(argument<P, numberIndex<P...>(I)>(st, motors)...);
}

template <typename R, typename... P>
void callWith(TSpirit& s, R (TSpirit::*method)(P...), const programs::Step& st)
{
    callWith(s, method, st, std::index_sequence_for<P...>{});
}

} // namespace

void sendStep(TSpirit& s, const programs::Step& st)
{
    using dravik::Op;
    // One case per row of the operation table; the bodies hold statements only,
    // so an immediate operation sends nothing.
#define DRAVIK_STEP_I(name)
#define DRAVIK_STEP_S(name) callWith(s, &TSpirit::name, st);
#define DRAVIK_STEP_P(name) callWith(s, &TSpirit::name, st);
#define DRAVIK_STEP_CASE(name, id, args, result, where, closed) \
    case Op::name:                                             \
        DRAVIK_STEP_##where(name) return;
    switch (st.op) {
        DRAVIK_OPERATIONS(DRAVIK_STEP_CASE)
    }
#undef DRAVIK_STEP_CASE
#undef DRAVIK_STEP_P
#undef DRAVIK_STEP_S
#undef DRAVIK_STEP_I
}

/*
 * Appends node counters and evaluation parameters to a string as named records. Each record adds
 * its own parentheses at precedence 11 or more, and an empty parameter vector prints as [].
 */
#include "Struct/Status.h"

namespace zandrel {

void renderPrec(std::string& out, const Stats& s, int prec) {
    if (prec >= 11) out += '(';
    out += "Stats {nodes = ";
    renderPrec(out, s.nodes, 0);
    out += ", maxmvs = ";
    renderPrec(out, s.maxmvs, 0);
    out += '}';
    if (prec >= 11) out += ')';
}

void renderPrec(std::string& out, const EvalState& e, int prec) {
    if (prec >= 11) out += '(';
    out += "EvalState {esDParams = ";
    renderList(out, e.esDParams);
    out += ", esIParams = ";
    renderList(out, e.esIParams);
    out += '}';
    if (prec >= 11) out += ')';
}

}  // namespace zandrel

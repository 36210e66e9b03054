#include "evaluation/entropy_scoring.h"

#include "evaluation/sequence_analysis.h"

#include <cmath>
#include <limits>

namespace crypto::pwdlib::impl {

namespace {

/// The position before a symbol, or the end of the password.
struct Node
{
    Sequences store;
    InternalSequence incoming;
    bool visited = false;
    double cost = std::numeric_limits<double>::max();
};

using Nodes = vyr::vector_t<Node>;

/// The two ends of the password and every position where a candidate starts or ends, ascending.
vyr::vector_t<uint32_t> FindBoundaries(const Nodes& nodes)
{
    vyr::vector_t<bool> marked(nodes.size());
    marked.front() = marked.back() = true;
    for (const Node& node : nodes)
    {
        for (const InternalSequence& candidate : node.store)
            marked[candidate.begin] = marked[candidate.begin + candidate.count] = true;
    }

    vyr::vector_t<uint32_t> boundaries;
    for (uint32_t position = 0; position < marked.size(); ++position)
    {
        if (marked[position])
            boundaries.push_back(position);
    }
    return boundaries;
}

Nodes CollectCandidates(Symbols symbols)
{
    Nodes nodes(symbols.size() + 1);
    const double bitsPerSymbol = symbols.empty() ? 0.0 : std::log2(AlphabetSize(symbols));
    const auto contextAt = [&](uint32_t position) {
        return AnalysisContext{position, symbols.subspan(position), bitsPerSymbol, nodes[position].store};
    };

    for (uint32_t position = 0; position < symbols.size(); ++position)
        AnalysePosition(contextAt(position));

    // Plain sequences come last, so that they replace a recognised one only when they are cheaper.
    const vyr::vector_t<uint32_t> boundaries = FindBoundaries(nodes);
    for (const uint32_t* from = boundaries.begin(); from != boundaries.end(); ++from)
    {
        for (const uint32_t* to = from + 1; to != boundaries.end(); ++to)
            AddCandidate(contextAt(*from), SequencePattern::GoodSequence, *to - *from, (*to - *from) * bitsPerSymbol);
    }
    return nodes;
}

/// The end of the password when no other node is cheaper, else the earliest of the cheapest.
Node& SelectNode(Nodes& nodes)
{
    Node* chosen = &nodes.back();
    for (Node& node : nodes)
    {
        if (!node.visited && node.cost < chosen->cost)
            chosen = &node;
    }
    return *chosen;
}

/// Dijkstra's algorithm; of two chains that cost the same the one found first stays.
void FindCheapestChain(Nodes& nodes)
{
    nodes.front().cost = 0.0;
    for (Node* node = &SelectNode(nodes); node != &nodes.back(); node = &SelectNode(nodes))
    {
        node->visited = true;
        for (const InternalSequence& sequence : node->store)
        {
            Node& target = node[sequence.count];
            if (const double cost = node->cost + sequence.entropy; !target.visited && cost < target.cost)
            {
                target.cost = cost;
                target.incoming = sequence;
            }
        }
    }
}

} // namespace

EvaluationResult GetScores(Symbols symbols)
{
    Nodes nodes = CollectCandidates(symbols);
    FindCheapestChain(nodes);

    EvaluationResult result{{nodes.back().incoming}, nodes.back().cost};
    while (result.paths.back().begin != 0)
        result.paths.push_back(nodes[result.paths.back().begin].incoming);
    std::reverse(result.paths.begin(), result.paths.end());
    return result;
}

} // namespace crypto::pwdlib::impl

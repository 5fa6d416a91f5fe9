#pragma once
// Packed expression trees: the byte string in which a tree travels to a
// remote peer (a filter sent to a server, result fields sent to a client).
//
// A packed tree is the packed records of its tokens (one record per token,
// laid out by TExpToken::CopyToBuffer) in pre-order: a token's record, then
// its left subtree, then its right subtree, then the subtree of each
// argument in list order. In each record:
//
//   item                    meaning in a packed tree
//   FLeftPackOffset         position (from the first byte of the tree) where
//                           the left subtree starts; 0: no left operand
//   FRightPackOffset        position of the right subtree; 0: none
//   FArgumentsPackOffset    position of the first argument's subtree; 0: no
//                           arguments
//   argument count          number of argument subtrees after the right one
//
// The root's record starts at 0, so no subtree starts at 0 and 0 marks an
// absent operand. The size of the tree is the position after its last
// record; the caller sends it ahead of the bytes.
//
// Token kind numbering of peers of engine version 4.05 or older (a remote
// engine version of 40500 or less) -- embedded in the protocol: do not
// change:
//
//   current kind                          value   old value
//   etNULL, etUNARY, etBINARY, etCOMPARE  0..3    unchanged
//   etEXTBINARY                           4       12
//   etFIELD                               5       4
//   etCONST                               6       5
//   etTUPLE                               7       6
//   etFUNC                                8       10
//
// A sender renumbers a tree to the old numbering (DowngradeExpTokenTypes)
// and then packs it when the peer is that old. A receiver from such a peer
// passes OldPeerNumbering to CopyExpTokensFromBuffer, which reads the old
// kinds and gives back a tree in the current numbering (the reader checks
// kinds as it goes, so renumbering afterwards with UpgradeExpTokenTypes
// is not needed and must not be done on its result).
//
// A received tree is checked as it is read; any of the following raises
// 11308 TARVEL_REMOTEINVREQUEST and frees what was built:
//   - a record or item that runs past the received bytes, or an item whose
//     length disagrees with its field's width;
//   - an unknown token kind, operator, optimize level or data type;
//   - an offset that is not 0 and not the position where its subtree lies,
//     or an argument count that disagrees with the arguments offset;
//   - a token whose operands or argument count do not fit its kind and
//     operator (a unary token without its operand, a binary token without
//     both, LIKE without a pattern, a function with too few or too many
//     arguments, a CASE without its condition and result lists...);
//   - a string or memo value not ended by a zero byte within its size;
//   - a tree deeper than kMaxExpTreeDepth.
// Every token of a received tree has a value buffer of at least 1024 bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/expr/ExpToken.h"
#include "engine/expr/ExpTree.h"

namespace tarvel {

// The deepest tree a peer may send is kMaxExpTreeDepth (ExpTree.h), the
// same depth the parser accepts.

// Packs the tree into Buffer (grown as needed) and returns its size; 0 for
// a null tree (Buffer untouched). The pack offsets and positions are stored
// in the tokens of the tree being packed. A null argument entry cannot be
// packed and raises TARVEL_REMOTEINVREQUEST.
std::int32_t CopyExpTokensToBuffer(TExpToken* Tokens, std::vector<std::uint8_t>& Buffer);

// Builds a new tree from the packed tree in Buffer (exactly the received
// bytes) and returns the number of bytes read; 0 for an empty Buffer
// (Tokens untouched). Tokens receives the new tree, which the caller frees
// with FreeExpTokens. Checks the tree as described above.
std::int32_t CopyExpTokensFromBuffer(std::span<const std::uint8_t> Buffer, TExpToken*& Tokens,
                                     bool OldPeerNumbering = false);

// Renumber every token of a tree in place to the old numbering and back;
// null does nothing.
void DowngradeExpTokenTypes(TExpToken* Tokens);
void UpgradeExpTokenTypes(TExpToken* Tokens);

// The old-peer value of a token kind, and the current kind of an old value
// (values the table leaves alone map to themselves).
std::uint8_t DowngradeExpTokenType(std::uint8_t Kind);
std::uint8_t UpgradeExpTokenType(std::uint8_t Kind);

}  // namespace tarvel

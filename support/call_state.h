// The states of a call that several layers ask about, each as one type:
// the run mode and what it changes, the logoff state, the views of the
// sysop's status rows, and what a key wait delivers.
#pragma once

#include <cstdint>

namespace support {

// The run mode: the first letter of the command line's third word, or what
// the call became. Each mode's effects are answered by the queries below.
enum class run_mode : uint8_t {
  standard,    // '-', the default: a remote call with every check
  no_warning,  // 'N': as standard, without the disconnect warning
  unlimited,   // 'R': no time limit and no messages about the line
  local,       // 'K': a local sysop call (set by local_logon)
  goodbye,     // 'G': the caller chose to log off (set by the door)
  other,       // any other letter
};

run_mode run_mode_of_letter(char letter);

bool time_limit_enforced(run_mode mode);
bool carrier_loss_reported(run_mode mode);
bool disconnect_warning_shown(run_mode mode);
// PCBOARD.SYS without a valid caller deletes $DOOR.BAT.
bool invalid_caller_deletes_door_bat(run_mode mode);
// The More prompt shows the minutes left in front of its question.
bool time_status_at_more(run_mode mode);
// The caller log says "Automatically" and the logoff is a goodbye.
bool logoff_is_goodbye(run_mode mode);

// Whether logoff processing has run (the values are the host's own): a
// carrier lost after it is no news.
enum class logoff_state : int16_t { not_logged_off = -99, logged_off = -85 };

// The views of the sysop's status rows; the layers below the console ask
// for the normal one after their work.
enum class status_mode : uint8_t { normal, key_help, areas, user_info };

// What a key wait delivers: a key, or one of the states that the host's key
// codes carried among the keys.
enum class key_kind : uint8_t {
  typed,           // a key: its byte
  no_more_input,   // the carrier is lost, the keyboard time expired or a logoff is requested
  nothing,         // nothing to deliver: a sysop key was handled
  output_aborted,  // output was aborted: the byte is Ctrl-K, the key that aborts
};

struct key_press {
  key_kind kind = key_kind::nothing;
  uint8_t byte = 0;

  static constexpr key_press typed(uint8_t key) { return {key_kind::typed, key}; }
  constexpr bool is(uint8_t key) const { return kind == key_kind::typed && byte == key; }
  constexpr bool operator==(const key_press&) const = default;
};

inline constexpr uint8_t ctrl_k = 11;
// The code that stood for "no more input" among the keys. A key with this
// code is never taken for one, and a field whose input ended holds it alone.
inline constexpr uint8_t no_more_input_code = 227;

inline constexpr key_press no_more_input_key{key_kind::no_more_input, 0};
inline constexpr key_press nothing_key{key_kind::nothing, 0};
inline constexpr key_press output_aborted_key{key_kind::output_aborted, ctrl_k};

// What a byte from a key source (typeahead, an input file, the keyboard,
// the line) delivers: the host's codes their states, any other byte itself.
key_press key_of_byte(uint8_t byte);

}  // namespace support

// The texts of hatch's messages, each written once here and used by name.
// A text that ends in "\r\n" is written that way into the message record
// (the record then ends in CR CR LF in the text-mode file), as the host
// shows it. The sources are UTF-8; the program holds them as code page 932.
#pragma once

// --- files of the run ---
constexpr const char* input_open_failed = "入力ﾌｧｲﾙがｵｰﾌﾟﾝできません。\r\n";
constexpr const char* output_open_failed = "出力ﾌｧｲﾙがｵｰﾌﾟﾝできません。\r\n";
constexpr const char* log_open_failed = "ﾛｸﾞﾌｧｲﾙがｵｰﾌﾟﾝできません。\r\n";
constexpr const char* no_input_data = "入力データがありません";
constexpr const char* file_open_failed_format = "%sがｵｰﾌﾟﾝできません。\r\n";  // on the console: the file name
constexpr const char* interruption_record = "hq処理を中断しました\n";              // a record of its own
constexpr const char* sqrt_domain_format = "DOMAIN ERR @sqrt( %e ) \n";  // on the console: the argument
constexpr const char* out_of_memory_message = "メモリが確保できません！！";  // followed by the pool name

// --- options and the command file ---
constexpr const char* bad_parameter = "ﾊﾟﾗﾒｰﾀが不正です。\r\n";
constexpr const char* full_width_blank = "ｺﾏﾝﾄﾞｵﾌﾟｼｮﾝｴﾗｰ  全角ｽﾍﾟｰｽは使えません。";
constexpr const char* second_command_file = "パラメータファイルエラー";
constexpr const char* command_file_open_failed = "ｺﾏﾝﾄﾞﾌｧｲﾙがｵｰﾌﾟﾝできません。\r\n";
constexpr const char* command_file_empty = "ｺﾏﾝﾄﾞﾌｧｲﾙのﾃﾞｰﾀが不正です";
constexpr const char* name_too_long_format = "%s名は%dﾊﾞｲﾄ迄です。\r\n";  // what is named, its limit
constexpr const char* figure_file_what = "図形ﾌｧｲﾙ";
constexpr const char* input_file_what = "入力ﾌｧｲﾙ";
constexpr const char* command_file_what = "ｺﾏﾝﾄﾞﾌｧｲﾙ";

// --- the figure file ---
constexpr const char* no_figure_name = "図形ファイルが未指定";
constexpr const char* figure_open_failed_format = "図形ﾌｧｲﾙ(%s)がｵｰﾌﾟﾝできません。 %s";  // path, reason
constexpr const char* not_a_figure_file = "図形ﾃﾞｰﾀがjwk形式と異なります。\r\n";
constexpr const char* bad_figure_data = "図形ﾃﾞｰﾀが不正\r\n";
constexpr const char* line_read_error = "直線図形読み込みｴﾗｰ";
constexpr const char* arc_read_error = "円図形読み込みｴﾗｰ";

// --- the region search ---
constexpr const char* path_out_of_memory_format = "閉領域の辺数が%d本で作業メモリが不足しました。";  // the path's depth
constexpr const char* search_too_long = "閉領域の探索が長すぎるので打ち切りました。";  // a trace reached its bound
// A run that finds no closed region to hatch, and a run whose some points
// found none (the numbers count the points in the order they were indicated).
constexpr const char* no_region_found = "閉領域が見つかりません。線の切れ目は断線ﾁｪｯｸで探せます。";
constexpr const char* points_without_region = "閉領域が見つからない指示点があります: ";
constexpr const char* points_without_region_end = "番目";
constexpr const char* more_points_format = " ほか%d点";  // the points left unnamed

// --- the hatch and the band ---
constexpr const char* step_too_small = "ﾊｯﾁﾝｸﾞ範囲に対して間隔が小さすぎます。\r\n";
// Regions were found, yet no line, figure or pattern of the hatch fell in
// them: the pitch, the figure or the pattern is larger than they are (or a
// figure without lines has no size to be placed by).
constexpr const char* step_too_large = "ﾊｯﾁﾝｸﾞ範囲に対して間隔が大きすぎます。";
// A figure to be tiled (/s5 without /r) whose file holds no line: its size,
// measured on its lines, is what the copies are laid out by.
constexpr const char* figure_without_lines = "図形ﾃﾞｰﾀに直線がないので並べられません。";
constexpr const char* no_open_line_message = "ｵﾌｾｯﾄする開いた線がありません";
constexpr const char* no_side_point_message = "ｵﾌｾｯﾄする側の指示点がありません";
constexpr const char* no_visible_line_message = "ｵﾌｾｯﾄする側の指示点から見える線がありません";

// --- the break check's result records ---
constexpr const char* no_breaks_record = "h#断線箇所はありませんでした。\n";
constexpr const char* breaks_found_record = "h#断線箇所が確認されました。\n";

REM 線ハッチ 1本線（基準線からの角度）
REM #jww
REM #cd
REM #h1
REM #hc ハッチングする図形を範囲選択
REM #1ln 角度の基準にする線を指示
REM #2 ハッチの基点を指示（模様はこの点から並べます）
REM #3 ハッチングする領域の内側を指示（続けて何か所でも）
REM #99#
REM #c 基準線からの角度とピッチを入力 既定 a0 p100 空欄なら既定値
REM #e
@echo off
hatch.exe /s1 /a0 /p100 %*

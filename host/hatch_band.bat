REM オフセット帯ハッチ（開いた線の片側）
REM #jww
REM #cd
REM #h1
REM #hc 帯を付ける開いた連続線だけを範囲選択
REM #1 帯を付ける側を指示
REM #2 ハッチの基点を指示（模様はこの点から並べます）
REM #c 帯の幅と角度とピッチを入力 既定 o100 a45 p50 空欄なら既定値
REM #e
@echo off
hatch.exe /o100 /s1 /a45 /p50 %*

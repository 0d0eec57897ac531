def main():
    total = 0
    round_ = 0
    while round_ < 1500:
        s = ""
        k = 0
        while k < 800:
            s += str(k) + ","
            k += 1
        total += len(s)
        round_ += 1
    print(total)


main()
